// When and whether the table goes to the data file: the one may-write rule,
// the tick's changes held for one wait, and a failing save told once.
#include "topics/TopicSaver.h"
#include "support/SaveBreaker.h"
#include "support/TempDir.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Result = TopicSaver::Result;
using Telling = TopicSaver::Telling;

TopicArray Named(std::initializer_list<const char*> names) {
    TopicArray topics;
    for (const char* name : names) {
        AddTopic(topics, name, "", std::string("http://") + name + ".test/");
    }
    return topics;
}

std::vector<std::string> NamesIn(const std::filesystem::path& file) {
    TopicArray topics;
    LoadTopics(topics, file);
    std::vector<std::string> names;
    for (const TopicTable& topic : topics) {
        names.push_back(topic.Name);
    }
    return names;
}

class TopicSaverTest : public testing::Test {
protected:
    TempDir Dir;
    std::filesystem::path File = Dir / "postwarden.dat";
    // A folder where the save puts its temporary file makes every save fail
    // (not empty, so that the failed save's clean-up cannot remove it).
    void BlockSaves() { BreakSaves(File); }
    void UnblockSaves() { MendSaves(File); }
};

} // namespace

TEST_F(TopicSaverTest, NothingIsWrittenBeforeTheLoadNorOverAFileItMustKeep) {
    SaveTopics(Named({"kept"}), File);
    const std::string before = ReadFileBytes(File);
    TopicSaver saver(File);
    EXPECT_FALSE(saver.MayWrite()) << "not loaded yet";
    EXPECT_EQ(saver.Save(Named({"x"})).Done, Result::Skipped);
    EXPECT_EQ(ReadFileBytes(File), before);

    TopicArray topics;
    saver.Load(topics);
    saver.Load(topics); // a second showing of the window loads nothing more
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_TRUE(saver.MayWrite());
    AddTopic(topics, "added", "", "http://added.test/");
    EXPECT_EQ(saver.Save(topics).Done, Result::Saved);
    EXPECT_EQ(NamesIn(File), (std::vector<std::string>{"kept", "added"}));

    // A file that cannot be read is never written.
    const auto folder = Dir / "folder.dat";
    std::filesystem::create_directory(folder);
    TopicSaver unreadable(folder);
    TopicArray none;
    unreadable.Load(none);
    EXPECT_FALSE(unreadable.MayWrite());
    EXPECT_EQ(unreadable.Save(topics).Done, Result::Skipped);
    EXPECT_FALSE(unreadable.TickChanged()) << "no wait for a save that cannot happen";
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    TopicSaver noFile({});
    noFile.Load(none);
    EXPECT_FALSE(noFile.MayWrite());
}

namespace {

// The tick's save, started and waited for.
TopicSaver::Outcome TickSave(TopicSaver& saver, const TopicArray& topics) {
    if (!saver.StartTickSave(topics)) {
        return {};
    }
    return *saver.FinishTickSave(true);
}

} // namespace

TEST_F(TopicSaverTest, TickChangesWaitForTheirSaveAndGoOutWithAnyEarlierOne) {
    TopicSaver saver(File);
    TopicArray topics = Named({"a"});
    TopicArray loaded;
    saver.Load(loaded);
    EXPECT_EQ(TickSave(saver, topics).Done, Result::Skipped) << "nothing changed";
    EXPECT_FALSE(std::filesystem::exists(File));

    EXPECT_TRUE(saver.TickChanged()) << "the first change starts the wait";
    EXPECT_FALSE(saver.TickChanged()) << "later ones ride along";
    EXPECT_EQ(TickSave(saver, topics).Done, Result::Saved);
    EXPECT_FALSE(saver.HasTickChanges());
    EXPECT_EQ(TickSave(saver, topics).Done, Result::Skipped);

    EXPECT_TRUE(saver.TickChanged());
    topics[0].Name = "renamed";
    EXPECT_EQ(saver.Save(topics).Done, Result::Saved) << "a command";
    EXPECT_FALSE(saver.HasTickChanges()) << "the command's save took them along";
    EXPECT_EQ(NamesIn(File), (std::vector<std::string>{"renamed"}));

    BlockSaves();
    EXPECT_TRUE(saver.TickChanged());
    EXPECT_EQ(TickSave(saver, topics).Done, Result::Failed);
    EXPECT_TRUE(saver.HasTickChanges()) << "kept for the next try";
}

TEST_F(TopicSaverTest, AFailingSaveIsToldOnceUntilASaveSucceeds) {
    TopicSaver saver(File);
    TopicArray topics = Named({"a", "b"});
    TopicArray loaded;
    saver.Load(loaded);
    BlockSaves();

    TopicSaver::Outcome first = saver.Save(topics);
    EXPECT_EQ(first.Done, Result::Failed);
    EXPECT_TRUE(first.TellUser);
    EXPECT_NE(first.Error.find("postwarden.dat"), std::string::npos) << first.Error;
    EXPECT_FALSE(saver.Save(topics).TellUser) << "no pile of boxes";
    EXPECT_FALSE(TickSave(saver, topics).TellUser);
    EXPECT_TRUE(saver.Save(topics, Telling::Always).TellUser) << "the save at exit";

    UnblockSaves();
    EXPECT_EQ(saver.Save(topics).Done, Result::Saved);
    EXPECT_FALSE(saver.Failing());
    BlockSaves();
    EXPECT_TRUE(saver.Save(topics).TellUser) << "a new failure after a good save is news";

    // A failure nobody could be told of does not count as told.
    TopicSaver quiet(File);
    quiet.Load(loaded);
    EXPECT_FALSE(quiet.Save(topics, Telling::Never).TellUser);
    EXPECT_TRUE(quiet.Save(topics).TellUser);

    // Nor does a tick's save that failed while a command's save overtook it:
    // its outcome is never shown, so the command's failure is the news.
    TopicSaver overtaken(File);
    overtaken.Load(loaded);
    overtaken.TickChanged();
    ASSERT_TRUE(overtaken.StartTickSave(topics));
    const TopicSaver::Outcome command = overtaken.Save(topics);
    EXPECT_EQ(command.Done, Result::Failed);
    EXPECT_TRUE(command.TellUser);
    // The same when the overtaking save could tell nobody (the session's commit).
    TopicSaver committed(File);
    committed.Load(loaded);
    committed.TickChanged();
    ASSERT_TRUE(committed.StartTickSave(topics));
    EXPECT_FALSE(committed.Save(topics, Telling::Never).TellUser);
    EXPECT_TRUE(committed.Save(topics).TellUser);
}

TEST_F(TopicSaverTest, TheTicksSaveRunsFromACopyAndACommandNeverLandsUnderIt) {
    TopicSaver saver(File);
    TopicArray topics = Named({"a", "b"});
    TopicArray loaded;
    saver.Load(loaded);
    EXPECT_FALSE(saver.StartTickSave(topics)) << "nothing changed";

    saver.TickChanged();
    ASSERT_TRUE(saver.StartTickSave(topics));
    EXPECT_FALSE(saver.HasTickChanges()) << "taken by the save under way";
    EXPECT_FALSE(saver.StartTickSave(topics)) << "one at a time";
    topics[0].Name = "changed after the copy"; // the save under way has its own copy
    const std::optional<TopicSaver::Outcome> done = saver.FinishTickSave(true);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Done, Result::Saved);
    EXPECT_EQ(NamesIn(File), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(saver.FinishTickSave(true)) << "its outcome is given once";

    // A command while a tick's save runs: the command's table is what stays.
    saver.TickChanged();
    ASSERT_TRUE(saver.StartTickSave(topics));
    topics.pop_back();
    EXPECT_EQ(saver.Save(topics).Done, Result::Saved);
    EXPECT_FALSE(saver.TickSaveRunning());
    EXPECT_EQ(NamesIn(File), (std::vector<std::string>{"changed after the copy"}));

    // A failed tick's save keeps the changes for the next try and is told once.
    BlockSaves();
    saver.TickChanged();
    ASSERT_TRUE(saver.StartTickSave(topics));
    const std::optional<TopicSaver::Outcome> failed = saver.FinishTickSave(true);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Done, Result::Failed);
    EXPECT_TRUE(failed->TellUser);
    EXPECT_TRUE(saver.HasTickChanges());
    ASSERT_TRUE(saver.StartTickSave(topics));
    EXPECT_FALSE(saver.FinishTickSave(true)->TellUser);
}
