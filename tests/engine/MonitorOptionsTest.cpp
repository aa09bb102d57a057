// What the user set per topic, through the monitor: kept in the side file
// across a restart, following its topic when others are deleted, changed
// by an edit, and never written into the data file.
#include "engine/Monitor.h"

#include "change/SeenTextFile.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Binary mode keeps line ends as they are, so two files compare byte for byte. A file that can't
// be opened gives an empty string.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct MonitorOptionsTest : testing::Test {
    // Each call opens the same data file, so a later monitor sees what an earlier one saved, as
    // after a restart.
    std::unique_ptr<Monitor> Start() {
        MonitorOptions options;
        options.DataFile = dir / "postwarden.dat";
        auto monitor = std::make_unique<Monitor>(options);
        monitor->Pause();
        monitor->LoadTopics();
        return monitor;
    }
    static void Save(Monitor& monitor) { monitor.SaveTopics(TopicSaver::Telling::Never); }

    TempDir dir;
    // The two sets have no field in common that differs from its default, so options that land on
    // the wrong topic or are mixed can't pass as equal.
    const TopicOptions quiet{.IgnoreNumbers = true, .IntervalMinutes = 60};
    const TopicOptions added{
        .Alert = AlertWhen::TextAdded, .IgnorePattern = "online: \\d+", .PatternIsRegex = true};
};

TEST_F(MonitorOptionsTest, OptionsSurviveARestartAndFollowTheirTopic) {
    std::string plainData;
    {
        auto monitor = Start();
        // The topics stand at gone 0, plain 1, counter 2, thread 3 until the first is deleted;
        // after that the same options must be found one place lower, at counter 1 and thread 2.
        monitor->AddTopic("gone", "", "http://127.0.0.1:1/gone", quiet);
        monitor->AddTopic("plain", "", "http://127.0.0.1:1/plain");
        monitor->AddTopics({{"counter", "d", "http://127.0.0.1:1/counter", quiet},
                            {"thread", "", "http://127.0.0.1:1/thread", {}}});
        monitor->EditTopic(3, "thread", "", "http://127.0.0.1:1/thread", added);
        // An edit without options keeps the topic's own.
        monitor->EditTopic(2, "counter", "renamed", "http://127.0.0.1:1/counter");
        EXPECT_EQ(monitor->Options(2), quiet);
        monitor->DeleteTopic(0);
        Save(*monitor);
    }
    // The data file holds no trace of the options: it is as a table of the
    // same topics without any would be.
    {
        TempDir other;
        MonitorOptions options;
        options.DataFile = other.Path() / "postwarden.dat";
        Monitor monitor(options);
        monitor.Pause();
        monitor.LoadTopics();
        // Same order and same texts as the first table has after its edits and the deletion, or
        // the bytes would differ for reasons other than options.
        monitor.AddTopic("plain", "", "http://127.0.0.1:1/plain");
        monitor.AddTopic("counter", "renamed", "http://127.0.0.1:1/counter");
        monitor.AddTopic("thread", "", "http://127.0.0.1:1/thread");
        monitor.SaveTopics(TopicSaver::Telling::Never);
        plainData = Bytes(options.DataFile);
    }
    EXPECT_EQ(Bytes(dir / "postwarden.dat"), plainData);

    auto monitor = Start();
    ASSERT_EQ(monitor->Topics().size(), 3u);
    EXPECT_EQ(monitor->Changes().LoadNote(), "");
    EXPECT_TRUE(monitor->Options(0).IsDefault());
    EXPECT_EQ(monitor->Topics()[0].Rules, nullptr);
    EXPECT_EQ(monitor->Options(1), quiet);
    EXPECT_EQ(monitor->Options(2), added);

    // Back to the defaults: the topic has no rules at all any more.
    monitor->EditTopic(2, "thread", "", "http://127.0.0.1:1/thread", TopicOptions{});
    EXPECT_EQ(monitor->Topics()[2].Rules, nullptr);
    Save(*monitor);
    auto again = Start();
    EXPECT_TRUE(again->Options(2).IsDefault());
    EXPECT_EQ(again->Options(1), quiet);
}

TEST_F(MonitorOptionsTest, ADamagedOrMissingSideFileLosesOnlyTheOptions) {
    {
        auto monitor = Start();
        monitor->AddTopic("counter", "", "http://127.0.0.1:1/counter", quiet);
        Save(*monitor);
    }
    const std::filesystem::path side = SeenTextFile::Beside(dir / "postwarden.dat");
    std::string bytes = Bytes(side);
    // Flips one bit and leaves the length alone, so the damage can't be noticed by the file's
    // size.
    bytes[bytes.size() - 1] ^= 0x40;
    // The stream is a temporary: it is closed at the end of this statement, so the bytes are
    // written before the next monitor reads them.
    std::ofstream(side, std::ios::binary | std::ios::trunc) << bytes;
    {
        auto monitor = Start();
        ASSERT_EQ(monitor->Topics().size(), 1u);
        EXPECT_EQ(monitor->Topics()[0].Name, "counter");
        EXPECT_EQ(monitor->Changes().LoadNote(), "damaged at entry 1 of 1");
        EXPECT_TRUE(monitor->Options(0).IsDefault());
    }
    std::filesystem::remove(side);
    auto monitor = Start();
    ASSERT_EQ(monitor->Topics().size(), 1u);
    // A side file that isn't there is no damage: the note stays empty, unlike after the flipped
    // bit.
    EXPECT_EQ(monitor->Changes().LoadNote(), "");
    EXPECT_TRUE(monitor->Options(0).IsDefault());
}

TEST_F(MonitorOptionsTest, OnlyAnEditOfWhatIsIgnoredMakesANewReference) {
    auto monitor = Start();
    monitor->AddTopic("t", "", "http://127.0.0.1:1/t");
    // Held across all the edits below, so no topic may be added or deleted in this test.
    TopicTable& topic = monitor->Topics()[0];
    topic.LastLength = 100; // checked before
    const auto edit = [&](const TopicOptions& options) {
        // Cleared first, so the value returned tells of this edit alone. Each edit is compared
        // with the options the one before it left, which makes the order of the checks below
        // matter.
        topic.RulesChanged = false;
        monitor->EditTopic(0, "t", "", "http://127.0.0.1:1/t", options);
        return topic.RulesChanged;
    };
    // When to alert and how often to check don't alter the text that is compared, so the old
    // reference still fits.
    EXPECT_FALSE(edit({.Alert = AlertWhen::TextAdded, .IntervalMinutes = 5}));
    EXPECT_TRUE(edit({.Alert = AlertWhen::TextAdded, .IgnoreNumbers = true}));
    EXPECT_TRUE(edit({.IgnoreNumbers = true, .IgnorePattern = "x"}));
    // The pattern's text is the same, but read as a regex it can ignore other text.
    EXPECT_TRUE(edit({.IgnoreNumbers = true, .IgnorePattern = "x", .PatternIsRegex = true}));
    EXPECT_FALSE(edit({.IgnoreNumbers = true, .IgnorePattern = "x", .PatternIsRegex = true}));
    EXPECT_TRUE(edit({}));
    // A topic never checked has no reference to make anew.
    topic.LastLength = 0;
    // The same step from the defaults that would count as a change if LastLength were not zero.
    EXPECT_FALSE(edit({.IgnoreNumbers = true}));
}

TEST_F(MonitorOptionsTest, ManyTopicsAreAddedAtOnceAndKept) {
    auto monitor = Start();
    QSignalSpy addedOne(monitor.get(), &Monitor::TopicAdded);
    QSignalSpy addedMany(monitor.get(), &Monitor::TopicsAdded);
    std::vector<NewTopic> topics;
    for (int i = 0; i < 1000; ++i) {
        topics.push_back(
            {"topic " + std::to_string(i), "", "http://127.0.0.1:1/" + std::to_string(i), quiet});
    }
    // A file that doesn't exist yet counts as the clock's epoch, so creating it passes the check
    // below as well as rewriting it.
    const auto before = std::filesystem::exists(dir / "postwarden.dat")
                            ? std::filesystem::last_write_time(dir / "postwarden.dat")
                            : std::filesystem::file_time_type{};
    monitor->AddTopics(std::move(topics));
    EXPECT_EQ(addedOne.size(), 0);
    // One signal stands for the whole batch, with the first index and 1000, instead of a thousand
    // single ones.
    ASSERT_EQ(addedMany.size(), 1);
    EXPECT_EQ(addedMany.at(0).at(0).toInt(), 0);
    EXPECT_EQ(addedMany.at(0).at(1).toInt(), 1000);
    ASSERT_EQ(monitor->Topics().size(), 1000u);
    EXPECT_EQ(monitor->Options(999), quiet);
    // Nothing here calls SaveTopics, so the new time shows that AddTopics wrote the data file
    // itself.
    EXPECT_NE(std::filesystem::last_write_time(dir / "postwarden.dat"), before);
    // Waits for the saves still under way before a second monitor reads the same files.
    monitor->Changes().WaitForSaves();
    auto again = Start();
    EXPECT_EQ(again->Topics().size(), 1000u);
}

} // namespace
