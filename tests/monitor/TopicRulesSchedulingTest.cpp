#include "monitor/CheckScheduler.h"
#include "monitor/SchedulerFixture.h"
#include "topics/TopicRules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A topic's rules meet the tick: they filter the text the change test
// compares, decide whether a change is told, and set the topic's interval.
class TopicRulesScheduling : public SchedulerFixture {
protected:
    // Serves `page` at /t and checks the topic once.
    void Serve(const std::string& page) {
        Server.Set("/t", TestHttpReply::Ok(page));
        CheckTopicNow(Topics, 0);
        TickAndSettle();
        Tick();
    }

    void OnlyTopic(const TopicOptions& options) {
        Topics.clear();
        AddTopic(Topics, "t", "", Server.Url("/t"));
        Topics[0].Rules = TopicRules::Make(options);
        Notifies = 0;
    }

    std::map<std::string, int> RequestsByPath() const {
        std::map<std::string, int> counts;
        for (const TestHttpRequest& request : Server.Requests()) {
            ++counts[request.Target];
        }
        return counts;
    }
};

TEST_F(TopicRulesScheduling, IgnoredNumbersKeepACounterPageReadUntilANewPost) {
    OnlyTopic({.IgnoreNumbers = true});
    const std::string thread = "<p>alice: the first post</p>";
    Serve("<b>Users online: 7</b> Views 1020 posted 5 minutes ago" + thread);
    for (const std::string counters :
         {"Users online: 12</b> Views 1021 posted 6 minutes ago",
          "Users online: 1953</b> Views 999999 posted 59 minutes ago"}) {
        Serve("<b>" + counters + thread);
        EXPECT_EQ(Topics[0].State, tsRead) << counters;
    }
    // What the change test compared is what is stored.
    EXPECT_EQ(Topics[0].LastText, "Users online:  Views  posted  minutes agoalice: the first post");
    EXPECT_EQ(Notifies, 0);

    Serve("<b>Users online: 8</b> Views 1 posted 1 minutes ago" + thread +
          "<p>bob: a new post with news</p>");
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Notifies, 1);
}

TEST_F(TopicRulesScheduling, AlertWhenTextIsAddedStaysReadWhenAPostIsDeleted) {
    OnlyTopic({.Alert = AlertWhen::TextAdded});
    const std::string first = "alice: the first post. ";
    const std::string second = "bob: a second post that is long enough. ";
    Serve(first + second);
    Serve(first);
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Topics[0].LastText, first);
    EXPECT_EQ(Notifies, 0);
    Serve(first + "carol: and now something new. ");
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Notifies, 1);
}

TEST_F(TopicRulesScheduling, AlertWhenTextIsAddedOnARealThreadPage) {
    // Tags go without a trace, so cutting a post out of the middle glues
    // the text on both sides of it together: that is no new text.
    const auto page = [](const std::vector<int>& posts, int online) {
        std::string body = "<html><body><div>Users online: " + std::to_string(online) + "</div>\n";
        for (const int post : posts) {
            body += "<div class=post><b>member" + std::to_string(post) +
                    "</b> wrote:<p>This is what member " + std::to_string(post) +
                    " had to say about the carburettor.</p></div>\n";
        }
        return body + "</body></html>\n";
    };
    OnlyTopic({.Alert = AlertWhen::TextAdded});
    Serve(page({1, 2, 3, 4}, 17));
    Serve(page({1, 3, 4}, 17));
    Serve(page({1, 4}, 23)); // and a counter moved
    Serve(page({4}, 123));
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Notifies, 0);
    Serve(page({4, 5}, 9));
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Notifies, 1);
}

TEST_F(TopicRulesScheduling, AlertWhenTextAppearsWaitsForThePhrase) {
    OnlyTopic({.Alert = AlertWhen::TextAppears, .Phrase = "Release 2.0"});
    Serve("news: nothing yet");
    Serve("news: still nothing, but a much longer page now");
    EXPECT_EQ(Topics[0].State, tsRead);
    Serve("news: RELEASE 2.0 is out, with a much longer page now");
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Notifies, 1);
}

TEST_F(TopicRulesScheduling, AlreadyNewTopicStaysNewWhenARuleSilencesAChange) {
    OnlyTopic({.Alert = AlertWhen::TextAdded});
    Serve("one two three four five six");
    Topics[0].State = tsNew;
    Serve("one two three");
    EXPECT_EQ(Topics[0].State, tsNew);
}

TEST_F(TopicRulesScheduling, OwnIntervalsBesideTheProgramsOne) {
    // 1 and 2 minutes (120 and 240 ticks) beside topics on an interval of
    // 10 ticks: each is checked at its own rate (a due topic goes out in
    // the tick after its countdown ends), and none delays the others.
    Interval = 10;
    Add("/fast");
    Add("/slow");
    for (int i = 0; i < 3; ++i) {
        Add("/g" + std::to_string(i));
    }
    Topics[0].Rules = TopicRules::Make({.IntervalMinutes = 1});
    Topics[1].Rules = TopicRules::Make({.IntervalMinutes = 2});
    const int ticks = 480; // four minutes
    for (int tick = 0; tick < ticks; ++tick) {
        TickAndSettle();
    }
    const std::map<std::string, int> counts = RequestsByPath();
    EXPECT_EQ(counts.at("/fast"), 4); // ticks 0, 121, 242, 363
    EXPECT_EQ(counts.at("/slow"), 2); // ticks 0, 241
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(counts.at("/g" + std::to_string(i)), (ticks + 10) / 11) << i;
    }
}

TEST_F(TopicRulesScheduling, OwnIntervalIsNotLostWhenEveryWorkerIsBusy) {
    // Forty topics on an interval of 0 keep every worker busy. A topic on
    // an interval of its own that falls due then waits for the next free
    // worker, not for the whole of its interval again; the others go on
    // being checked.
    Interval = 0;
    Add("/own");
    for (int i = 0; i < 40; ++i) {
        Add("/g" + std::to_string(i));
    }
    Topics[0].Rules = TopicRules::Make({.IntervalMinutes = 1});
    for (int tick = 0; tick < 130; ++tick) {
        TickAndSettle();
    }
    const std::map<std::string, int> counts = RequestsByPath();
    EXPECT_EQ(counts.at("/own"), 2);
    for (int i = 0; i < 40; ++i) {
        EXPECT_GE(counts.at("/g" + std::to_string(i)), 8) << i;
    }
}

} // namespace

namespace {

TEST_F(TopicRulesScheduling, NewRulesTakeTheNextPageAsTheirReference) {
    OnlyTopic({});
    const std::string page = "Views 123456789 and 987654321, and the posts";
    Serve(page);
    ASSERT_EQ(Topics[0].LastText, page);
    // The same page, now without its digits: the stored text still has
    // them, and comparing the two would tell the rule's change.
    Topics[0].Rules = TopicRules::Make({.IgnoreNumbers = true});
    Topics[0].RulesChanged = true;
    Serve(page);
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Topics[0].LastText, "Views  and , and the posts");
    EXPECT_FALSE(Topics[0].RulesChanged);
    EXPECT_EQ(Notifies, 0);
    // From then on pages are compared as usual.
    Serve(page + " and a new one with news");
    EXPECT_EQ(Topics[0].State, tsNew);
}

} // namespace
