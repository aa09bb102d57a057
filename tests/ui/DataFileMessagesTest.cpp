// What the user is told about the topic data file.
#include "ui/DataFileMessages.h"
#include "support/TempDir.h"
#include "topics/DataFileLoad.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs `show` and gives the text of the message box it opened (answered at
// once), or an empty text when none opened.
QString TextOf(const std::function<void()>& show) {
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->buttons().front()->click();
        }
    });
    poll.start(50);
    show();
    return text;
}

} // namespace

TEST(DataFileMessages, EachSaysWhatHappenedAndWhere) {
    DataFileLoad damaged;
    damaged.Damaged = true;
    damaged.Recovered = 2;
    damaged.KeptAs = "/somewhere/postwarden.dat.damaged";
    damaged.Error = "postwarden.dat: read error at byte offset 99";
    QString text = TextOf([&] { DataFileMessages::ReportLoad(nullptr, damaged); });
    EXPECT_TRUE(text.contains(QStringLiteral("2 topics were recovered"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/somewhere/postwarden.dat.damaged")));
    EXPECT_TRUE(text.contains(QStringLiteral("byte offset 99")));

    damaged.KeptAs.clear();
    text = TextOf([&] { DataFileMessages::ReportLoad(nullptr, damaged); });
    EXPECT_TRUE(text.contains(QStringLiteral("could not be copied aside"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("will not be saved")));

    DataFileLoad unreadable;
    unreadable.Unreadable = true;
    unreadable.Error = "postwarden.dat: cannot be read: Permission denied";
    text = TextOf([&] { DataFileMessages::ReportLoad(nullptr, unreadable); });
    EXPECT_TRUE(text.contains(QStringLiteral("cannot be read"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Permission denied")));
    EXPECT_FALSE(text.contains(QStringLiteral("damaged")));

    text = TextOf([] { DataFileMessages::ReportLoad(nullptr, DataFileLoad()); });
    EXPECT_TRUE(text.isEmpty()) << "a sound file: no box at all";

    // A folder no save can reach is told at start with the folder's name,
    // in the same one box as a damaged file.
    DataFileLoad closed;
    closed.NotWritable = "/usr/lib/postwarden: Read-only file system";
    text = TextOf([&] { DataFileMessages::ReportLoad(nullptr, closed); });
    EXPECT_TRUE(text.contains(QStringLiteral("cannot write to the folder"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/usr/lib/postwarden: Read-only file system")));
    damaged.NotWritable = closed.NotWritable;
    text = TextOf([&] { DataFileMessages::ReportLoad(nullptr, damaged); });
    EXPECT_TRUE(text.contains(QStringLiteral("damaged"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Read-only file system")));
}

// A failed save replaces nothing; the box says what the disk really holds.
TEST(DataFileMessages, AFailedSaveSaysWhatIsOnTheDisk) {
    TempDir dir;
    const std::filesystem::path file = dir / "postwarden.dat";
    QString text = TextOf([&] {
        DataFileMessages::ReportFailedSave(nullptr, "postwarden.dat.tmp: cannot create", file);
    });
    EXPECT_TRUE(text.contains(QStringLiteral("could not be saved"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("postwarden.dat.tmp: cannot create")));
    EXPECT_TRUE(text.contains(QStringLiteral("no data file yet")));
    EXPECT_TRUE(text.contains(QString::fromStdString(file.string())));
    EXPECT_FALSE(text.contains(QStringLiteral("previous"))) << "there never was a save";
    EXPECT_FALSE(text.contains(QStringLiteral("unchanged")));

    WriteFileBytes(file, "3.0");
    text = TextOf([&] { DataFileMessages::ReportFailedSave(nullptr, "disk full", file); });
    EXPECT_TRUE(text.contains(QStringLiteral("unchanged"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("no data file")));
}

TEST(DataFileMessages, OneFailedSaveBoxAtATime) {
    // Saves go on while the box is open; failures meanwhile open no second
    // box on top of it. Once it is closed, the next failure told opens one.
    int boxes = 0;
    bool secondShown = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        ++boxes;
        // Inside the open box's own event loop, as a tick's save would be.
        secondShown = DataFileMessages::ReportFailedSave(nullptr, "again", "postwarden.dat");
        box->buttons().front()->click();
    });
    poll.start(50);
    EXPECT_TRUE(DataFileMessages::ReportFailedSave(nullptr, "first", "postwarden.dat"));
    EXPECT_FALSE(secondShown);
    EXPECT_EQ(boxes, 1);

    EXPECT_TRUE(DataFileMessages::ReportFailedSave(nullptr, "later", "postwarden.dat"));
    EXPECT_EQ(boxes, 2);
}
