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

    text =
        TextOf([] { DataFileMessages::ReportFailedSave(nullptr, "postwarden.dat: cannot write"); });
    EXPECT_TRUE(text.contains(QStringLiteral("could not be saved")));
    EXPECT_TRUE(text.contains(QStringLiteral("postwarden.dat: cannot write")));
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
        secondShown = DataFileMessages::ReportFailedSave(nullptr, "again");
        box->buttons().front()->click();
    });
    poll.start(50);
    EXPECT_TRUE(DataFileMessages::ReportFailedSave(nullptr, "first"));
    EXPECT_FALSE(secondShown);
    EXPECT_EQ(boxes, 1);

    EXPECT_TRUE(DataFileMessages::ReportFailedSave(nullptr, "later"));
    EXPECT_EQ(boxes, 2);
}
