/*
 * Checks the free functions that maintain a TopicArray: appending a topic fresh or from stored
 * values, removing one by position, and making topics due for a check. No state is shared between
 * the tests; several start from the array built by ThreeTopics, whose fields differ so that a lost
 * or swapped value shows. The rule behind the position checks is that Index equals the topic's
 * place in the array, after additions as well as removals.
 */
#include "topics/TopicTable.h"

#include <gtest/gtest.h>

namespace {

// One fresh topic and two loaded ones, with countdowns 0, 9 and -4, so a reset to 0 is visible on
// the last two only.
TopicArray ThreeTopics() {
    TopicArray topics;
    AddTopic(topics, "first", "d1", "u1");
    AddLoadedTopic(topics, {.Name = "second",
                            .Description = "d2",
                            .Url = "u2",
                            .State = tsNew,
                            .Flag = 7,
                            .LastLength = 5,
                            .Countdown = 9,
                            .LastText = "text2"});
    AddLoadedTopic(topics, {.Name = "third",
                            .Description = "d3",
                            .Url = "u3",
                            .State = tsFailed,
                            .Countdown = -4,
                            .LastText = "text3"});
    return topics;
}

TEST(TopicTable, AddTopicGivesAFreshReadTopicDueNow) {
    TopicArray topics;
    AddTopic(topics, "name", "desc", "url");
    ASSERT_EQ(topics.size(), 1u);
    const TopicTable& t = topics[0];
    EXPECT_EQ(t.Index, 0);
    EXPECT_EQ(t.Name, "name");
    EXPECT_EQ(t.Description, "desc");
    EXPECT_EQ(t.Url, "url");
    EXPECT_EQ(t.State, tsRead);
    EXPECT_EQ(t.Flag, 1);
    EXPECT_EQ(t.LastLength, 0);
    EXPECT_EQ(t.Countdown, 0);
    EXPECT_EQ(t.CheckCount, 0);
    EXPECT_TRUE(t.LastText.empty());
}

TEST(TopicTable, AddLoadedTopicTakesStoredValuesAndTheNextPosition) {
    TopicArray topics = ThreeTopics();
    const TopicTable& t = topics[1];
    EXPECT_EQ(t.Index, 1);
    EXPECT_EQ(t.State, tsNew);
    EXPECT_EQ(t.LastText, "text2");
    EXPECT_EQ(t.Flag, 7);
    EXPECT_EQ(t.LastLength, 5);
    EXPECT_EQ(t.Countdown, 9);
    EXPECT_EQ(t.CheckCount, 0);
    EXPECT_EQ(topics[2].Countdown, -4);
}

TEST(TopicTable, ByteStringsKeepEveryByte) {
    TopicArray topics;
    // The explicit length 7 counts the zero byte; without it the constructor would stop there and
    // the string would be just "a".
    const std::string bytes("a\0b\r\n\xff\x80", 7);
    AddTopic(topics, bytes, bytes, bytes);
    EXPECT_EQ(topics[0].Name, bytes);
    EXPECT_EQ(topics[0].Name.size(), 7u);
}

TEST(TopicTable, RemoveFirstOfThreeRenumbersTheRest) {
    TopicArray topics = ThreeTopics();
    // Neither way of adding sets this counter, so 4 can only reach position 1 by moving along with
    // its topic.
    topics[2].CheckCount = 4;
    RemoveTopic(topics, 0);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].Index, 0);
    EXPECT_EQ(topics[0].Name, "second");
    EXPECT_EQ(topics[0].LastText, "text2");
    EXPECT_EQ(topics[0].Countdown, 9);
    EXPECT_EQ(topics[1].Index, 1);
    EXPECT_EQ(topics[1].Name, "third");
    EXPECT_EQ(topics[1].State, tsFailed);
    EXPECT_EQ(topics[1].CheckCount, 4);
}

TEST(TopicTable, RemoveLastOnlyAndOutOfRange) {
    TopicArray topics = ThreeTopics();
    RemoveTopic(topics, 2);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[1].Name, "second");
    EXPECT_EQ(topics[1].Index, 1);

    // Valid positions are now 0 and 1, so these calls probe both ends and must change nothing.
    RemoveTopic(topics, 2);  // no such position
    RemoveTopic(topics, -1); // no such position
    EXPECT_EQ(topics.size(), 2u);

    TopicArray single;
    AddTopic(single, "only", "", "u");
    RemoveTopic(single, 0);
    EXPECT_TRUE(single.empty());
}

TEST(TopicTable, CheckNowOnlyTouchesCountdown) {
    TopicArray empty;
    CheckAllTopicsNow(empty);
    CheckTopicNow(empty, 0);
    EXPECT_TRUE(empty.empty());

    TopicArray topics = ThreeTopics();
    CheckTopicNow(topics, 1);
    EXPECT_EQ(topics[1].Countdown, 0);
    EXPECT_EQ(topics[1].State, tsNew);
    EXPECT_EQ(topics[1].LastText, "text2");
    // A topic that was not asked for keeps its negative countdown until all are reset below.
    EXPECT_EQ(topics[2].Countdown, -4);

    CheckAllTopicsNow(topics);
    for (const TopicTable& t : topics) {
        EXPECT_EQ(t.Countdown, 0);
    }
    EXPECT_EQ(topics[2].State, tsFailed);
}

} // namespace
