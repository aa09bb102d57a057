// A damaged topic file at start: what was read is kept, the file is copied
// aside before anything can write over it, and the user is told once.
#include "app/DataFileLoad.h"
#include "support/TempDir.h"
#include "topics/TopicFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TopicArray ThreeTopics() {
    TopicArray topics;
    for (const char* name : {"first", "second", "third"}) {
        AddLoadedTopic(topics, name, std::string("about ") + name,
                       std::string("http://") + name + ".example/", tsNew,
                       std::string("text of ") + name, 1, 17, 5);
    }
    return topics;
}

// A data file cut inside its third record.
std::string CutInThirdRecord(const TempDir& dir) {
    // A scratch file under another name, removed again below so that the directory holds only what
    // the test itself puts there.
    const auto sound = dir / "sound.dat";
    SaveTopics(ThreeTopics(), sound);
    const std::string bytes = ReadFileBytes(sound);
    std::filesystem::remove(sound);
    // The third topic's text alone has 13 characters, so dropping 10 bytes from the end leaves
    // that record incomplete and the first two whole.
    return bytes.substr(0, bytes.size() - 10);
}

} // namespace

TEST(DataFileLoad, DamagedFileKeepsItsCompleteRecordsAndACopy) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    const std::string damaged = CutInThirdRecord(dir);
    WriteFileBytes(file, damaged);

    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_TRUE(load.Damaged);
    EXPECT_EQ(load.Recovered, 2u);
    // An assert rather than an expect, because topics[1] is indexed next.
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[1].Name, "second");
    EXPECT_EQ(topics[1].LastText, "text of second");
    EXPECT_EQ(load.KeptAs, dir / "postwarden.dat.damaged");
    // The copy holds the damaged file byte for byte, including the partial third record that the
    // load could not use.
    EXPECT_EQ(ReadFileBytes(load.KeptAs), damaged);
    EXPECT_EQ(ReadFileBytes(file), damaged) << "the original stays until the save at exit";
    // Damage alone does not forbid replacing the file: here a copy was kept.
    // FileThatCannotBeCopiedIsNeverReplaced has the opposite case.
    EXPECT_TRUE(load.MayReplaceFile());
    EXPECT_NE(load.Error.find("postwarden.dat"), std::string::npos);
}

TEST(DataFileLoad, EarlierCopiesAreNeverOverwritten) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    WriteFileBytes(file, CutInThirdRecord(dir));
    // The plain name and number 2 are both taken, so the new copy must get number 3; there is no
    // number 1 in the sequence.
    WriteFileBytes(dir / "postwarden.dat.damaged", "older copy");
    WriteFileBytes(dir / "postwarden.dat.damaged.2", "oldest copy");

    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_EQ(load.KeptAs, dir / "postwarden.dat.damaged.3");
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged"), "older copy");
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged.2"), "oldest copy");
    EXPECT_EQ(ReadFileBytes(load.KeptAs), ReadFileBytes(file));
}

TEST(DataFileLoad, SoundOrMissingFileIsNoDamage) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    TopicArray topics;
    DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_FALSE(load.Damaged);
    EXPECT_TRUE(topics.empty());

    // The missing file left the array empty, so the three topics counted below all come from this
    // second load.
    SaveTopics(ThreeTopics(), file);
    load = DataFileLoad::Load(topics, file);
    EXPECT_FALSE(load.Damaged);
    EXPECT_EQ(topics.size(), 3u);
    EXPECT_TRUE(load.KeptAs.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "postwarden.dat.damaged"));
    EXPECT_TRUE(load.MayReplaceFile());
}

TEST(DataFileLoad, FileThatCannotBeCopiedIsNeverReplaced) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    // A directory under the file's name makes both the read and the copy fail without relying on
    // permissions, which would not stop a root user.
    std::filesystem::create_directory(file); // unreadable as a data file, and not copyable
    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_TRUE(load.Damaged);
    EXPECT_EQ(load.Recovered, 0u);
    EXPECT_TRUE(load.KeptAs.empty());
    EXPECT_FALSE(load.MayReplaceFile());
    EXPECT_FALSE(std::filesystem::exists(dir / "postwarden.dat.damaged"));
}

TEST(DataFileLoad, TheMessageSaysHowManyAndWhere) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    WriteFileBytes(file, CutInThirdRecord(dir));
    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);

    QString text;
    QTimer poll;
    // Report waits in the message box's own event loop, where this timer still fires: it notes the
    // text and clicks the first button, which lets Report return. It therefore has to be started
    // before the call.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->buttons().front()->click();
        }
    });
    poll.start(50);
    load.Report(nullptr);
    EXPECT_TRUE(text.contains(QStringLiteral("2 topics were recovered"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(load.KeptAs.string())));

    // Without clearing, the text of the first box would still be here and the check for no box
    // would fail.
    text.clear();
    DataFileLoad().Report(nullptr); // a sound file: no box at all
    EXPECT_TRUE(text.isEmpty());

    // The poll timer is still running and closes this box too; text was empty before, so both
    // phrases come from this message.
    ReportFailedSave(nullptr, "postwarden.dat: cannot write");
    EXPECT_TRUE(text.contains(QStringLiteral("could not be saved")));
    EXPECT_TRUE(text.contains(QStringLiteral("postwarden.dat: cannot write")));
}
