// The topic file at the edges: a damaged file at start, a save at exit that
// fails, a disk that fills and frees. Nothing the user had is lost either
// way.
#include "ProgramUnderTest.h"
#include "support/TestHttpServer.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include <signal.h>
#include <sys/mount.h>

namespace {

// The bytes of a data file with three topics, cut inside the third record.
std::string CutFile(const ProgramUnderTest& program) {
    const auto whole = program.TempFolder() / "whole.dat";
    SaveTopics(NumberedTopics(3), whole);
    const std::string bytes = ReadFileBytes(whole);
    return bytes.substr(0, bytes.size() - 7);
}

void AnswerMessageBox(const QString& window) {
    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace

TEST(ProgramDataFile, DamagedFileIsKeptAsideAndWhatWasReadCarriesOn) {
    ProgramUnderTest program;
    const std::string damaged = CutFile(program);
    WriteFileBytes(program.DataFile(), damaged);

    program.StartMain();
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "the user is told";
    ProgramUnderTest::Screenshot(QStringLiteral("damaged-file-message"));
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged"), damaged)
        << "kept before anything can write over it";
    AnswerMessageBox(box);
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the start goes on";
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty()) << "told once";
    ProgramUnderTest::Screenshot(QStringLiteral("damaged-file-recovered-topics"));
    ASSERT_TRUE(program.Signal(SIGTERM));

    TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u) << "the complete records, once";
    EXPECT_EQ(topics[0].Name, "topic 1");
    EXPECT_EQ(topics[1].LastText, "text 2");

    // The repaired file starts without a word.
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ProgramUnderTest::Pause(1000);
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.ReadTopics().size(), 2u);

    // Damaged again: the earlier copy stays, the new one gets a number.
    WriteFileBytes(program.DataFile(), damaged.substr(0, 30));
    program.StartMain();
    const QString second = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged"), damaged);
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged.2"), damaged.substr(0, 30));
    AnswerMessageBox(second);
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
}

TEST(ProgramDataFile, FailedSaveAtExitIsReportedAndThePreviousFileStays) {
    ProgramUnderTest program;
    program.WriteTopics(NumberedTopics(2));
    const std::string before = ReadFileBytes(program.DataFile());
    // The save writes a temporary file first; a folder in its place makes
    // the save fail, even for root.
    std::filesystem::create_directory(program.Folder() / "postwarden.dat.tmp");

    program.StartMain();
    const QString window = program.WaitForWindow(MainWindow);
    ASSERT_FALSE(window.isEmpty());
    // The exit button in the bottom bar (a signal asks nobody: see
    // ProgramSignalEnd).
    ProgramUnderTest::ClickAt(window, 3 + 93 + 17, 212 - 3 - 30 + 4 + 11);
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "the user is told";
    ProgramUnderTest::Screenshot(QStringLiteral("failed-save-message"));
    EXPECT_EQ(program.Main().state(), QProcess::Running) << "until the message is read";
    AnswerMessageBox(box);
    ASSERT_TRUE(program.WaitFinished(program.Main()));
    EXPECT_EQ(program.Main().exitCode(), 0);
    EXPECT_EQ(ReadFileBytes(program.DataFile()), before);
    EXPECT_EQ(program.Setting("interval"), "120") << "the settings were saved all the same";
}

namespace {

// A small file system of its own (tmpfs), mounted for the test and gone
// with it; not usable where this process may not mount.
class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path at) : folder(std::move(at)) {
        std::filesystem::create_directories(folder);
        mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (mounted) {
            ::umount2(folder.c_str(), MNT_DETACH);
        }
    }
    bool Usable() const { return mounted; }
    const std::filesystem::path& Folder() const { return folder; }

    // Writes a filler file until no byte more fits.
    void Fill() {
        std::ofstream out(folder / "filler", std::ios::binary | std::ios::app);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
    }
    void Free() { std::filesystem::remove(folder / "filler"); }

private:
    std::filesystem::path folder;
    bool mounted = false;
};

} // namespace

TEST(ProgramDataFile, DiskThatFillsAndFreesShowsOneBox) {
    ProgramUnderTest program;
    SmallDisk disk(program.TempFolder() / "disk");
    if (!disk.Usable()) {
        GTEST_SKIP() << "no file system of the test's own can be mounted here";
    }
    // The data file lives on the small disk; the program reaches it
    // through a link beside the executable.
    TestHttpServer server;
    std::vector<TestHttpReply> answers;
    for (int i = 1; i <= 600; ++i) {
        answers.push_back(TestHttpReply::Ok("a page that grows " + std::string(10 * i, 'g')));
    }
    server.SetSequence("/growing", answers);
    TopicArray topics;
    AddLoadedTopic(topics, {.Name = "growing", .Url = server.Url("/growing")});
    SaveTopics(topics, disk.Folder() / "topics.dat");
    std::filesystem::create_symlink(disk.Folder() / "topics.dat", program.DataFile());
    program.WriteSettings({{"interval", "0"}});
    program.Environment().insert(QStringLiteral("POSTWARDEN_TICK_SAVE_SECONDS"),
                                 QStringLiteral("1"));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const auto storedLength = [&] {
        const TopicArray stored = program.ReadTopics();
        return stored.empty() ? 0 : stored[0].LastLength;
    };
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return storedLength() > 0; }))
        << "the tick's saves work";

    disk.Fill();
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "the failed save is told";
    ProgramUnderTest::Screenshot(QStringLiteral("disk-full-one-box"));

    // The disk frees (a save goes through), then fills again (saves fail
    // again), all while the box is open: it stays the only one.
    int mostBoxes = 0;
    const auto watch = [&](int ms, const std::function<bool()>& until) {
        return ProgramUnderTest::WaitUntil(
            [&] {
                mostBoxes = std::max<int>(mostBoxes, program.Windows(MessageBox).size());
                return until && until();
            },
            ms);
    };
    disk.Free();
    const int32_t before = storedLength();
    EXPECT_TRUE(watch(30000, [&] { return storedLength() > before; })) << "saved again";
    disk.Fill();
    watch(5000, {});
    EXPECT_EQ(mostBoxes, 1);

    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
    // Still failing: told once already, so no new box.
    mostBoxes = 0;
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return program.Windows(MessageBox).isEmpty(); }));
    watch(4000, {});
    EXPECT_EQ(mostBoxes, 0);

    disk.Free();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.Main().exitCode(), 0);
    EXPECT_GT(storedLength(), before) << "the save at exit went through";
}
