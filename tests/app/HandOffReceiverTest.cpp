// The running instance's side of the hand-off: the URL from the store is
// offered, a URL that arrives while a dialog is open waits its turn, and a
// start without a URL shows the window.
#include "app/HandOffReceiver.h"
#include "platform/KeyValueStore.h"
#include "support/Patience.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Fixture {
    TempDir dir;
    KeyValueStore store{QString::fromStdString((dir / "Postwarden.conf").string())};
    QStringList offered;
    QStringList imported;
    int shown = 0;
    bool startupDone = true;
    // What happens inside the "topic dialog" while it is open.
    std::function<void(const QString&)> whileOpen;
    HandOffReceiver receiver{store,
                             {[this](const QString& url) {
                                  offered.append(url);
                                  if (whileOpen) {
                                      whileOpen(url);
                                  }
                              },
                              [this] { return startupDone; }, [this] { ++shown; },
                              [this](const QString& file) { imported.append(file); }}};

    // A second start: the URL into the store, then the message.
    void SecondStart(const QString& url) {
        ASSERT_TRUE(store.WriteHandOffUrl(url));
        receiver.AddUrlMessage();
    }
};

// Runs a modal dialog until `until` says it may close.
void RunModal(const std::function<bool()>& until) {
    QDialog dialog;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (until()) {
            dialog.accept();
        }
    });
    poll.start(50);
    QTimer::singleShot(20000, &dialog, &QDialog::reject); // never hang the suite
    dialog.exec();
}

} // namespace

TEST(HandOffReceiver, OffersTheUrlThatTheSecondStartLeft) {
    Fixture f;
    f.SecondStart(QStringLiteral("https://forum.example.org/t/1"));
    EXPECT_EQ(f.offered, QStringList{QStringLiteral("https://forum.example.org/t/1")});
    // The value is read when the message comes: a later message with the
    // same value offers it again, the dialog being free.
    f.receiver.AddUrlMessage();
    EXPECT_EQ(f.offered.size(), 2);
}

TEST(HandOffReceiver, UrlsArrivingDuringTheDialogWaitAndComeOneAfterTheOther) {
    Fixture f;
    bool secondArrived = false;
    f.whileOpen = [&](const QString& url) {
        if (url == QStringLiteral("http://a.example/")) {
            // Two more second starts while the first dialog is open, one of
            // them with the URL already waiting.
            QTimer::singleShot(100, [&] {
                f.SecondStart(QStringLiteral("http://b.example/"));
                f.SecondStart(QStringLiteral("http://c.example/"));
                f.SecondStart(QStringLiteral("http://b.example/"));
                f.SecondStart(QStringLiteral("http://a.example/")); // the one on offer
                secondArrived = true;
            });
            RunModal([&] { return secondArrived; });
            EXPECT_EQ(f.offered.size(), 1) << "the open dialog stays as it is";
            EXPECT_EQ(f.receiver.Waiting(), (QStringList{QStringLiteral("http://b.example/"),
                                                         QStringLiteral("http://c.example/")}));
        }
    };
    f.SecondStart(QStringLiteral("http://a.example/"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 3; }, WaitMs));
    QTest::qWait(600);
    EXPECT_EQ(f.offered,
              (QStringList{QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/"),
                           QStringLiteral("http://c.example/")}));
}

TEST(HandOffReceiver, WaitsForAnyModalDialogAndForTheEndOfStartUp) {
    Fixture f;
    f.startupDone = false;
    f.SecondStart(QStringLiteral("http://early.example/"));
    QTest::qWait(400);
    EXPECT_TRUE(f.offered.isEmpty()) << "topics are not loaded yet";
    f.startupDone = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 1; }, WaitMs));

    // The Config dialog, say, is open.
    bool messageSent = false;
    QTimer::singleShot(100, [&] {
        f.SecondStart(QStringLiteral("http://later.example/"));
        messageSent = true;
    });
    int offeredDuringDialog = -1;
    RunModal([&] {
        if (messageSent && offeredDuringDialog < 0) {
            offeredDuringDialog = int(f.offered.size());
            return false; // stay open a little longer
        }
        return messageSent;
    });
    EXPECT_EQ(offeredDuringDialog, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 2; }, WaitMs));
    EXPECT_EQ(f.offered.back(), QStringLiteral("http://later.example/"));
}

TEST(HandOffReceiver, NothingIsOfferedAfterStop) {
    Fixture f;
    f.startupDone = false;
    f.SecondStart(QStringLiteral("http://a.example/"));
    f.receiver.Stop();
    f.startupDone = true;
    f.SecondStart(QStringLiteral("http://b.example/"));
    QTest::qWait(600);
    EXPECT_TRUE(f.offered.isEmpty());
    EXPECT_TRUE(f.receiver.Waiting().isEmpty());
}

TEST(HandOffReceiver, StoreThatCannotBeOpenedGivesNothing) {
    TempDir dir;
    WriteFileBytes(dir / "file", "x");
    // The store's folder would have to be inside a plain file.
    KeyValueStore store(QString::fromStdString((dir / "file" / "Postwarden.conf").string()));
    QStringList offered;
    HandOffReceiver receiver(
        store, {[&](const QString& url) { offered.append(url); }, [] { return true; }, [] {}});
    receiver.AddUrlMessage();
    QTest::qWait(300);
    EXPECT_TRUE(offered.isEmpty());
}

// A second start without a URL brings the window back, also while a topic
// dialog is open, and neither offers nor disturbs a URL.
TEST(HandOffReceiver, StartWithoutUrlShowsTheWindowAndOffersNothing) {
    Fixture f;
    ASSERT_TRUE(f.store.WriteHandOffUrl(QStringLiteral("http://earlier.example/")));
    f.receiver.ShowWindowMessage();
    EXPECT_EQ(f.shown, 1);
    EXPECT_TRUE(f.offered.isEmpty()) << "the URL of an earlier hand-off stays where it is";

    bool dialogInFront = false;
    f.whileOpen = [&](const QString&) {
        RunModal([&] {
            if (f.shown == 1) {
                f.receiver.ShowWindowMessage();
                dialogInFront = QApplication::activeModalWidget() != nullptr;
            }
            return f.shown == 2;
        });
    };
    f.SecondStart(QStringLiteral("http://during.example/"));
    EXPECT_EQ(f.shown, 2);
    EXPECT_TRUE(dialogInFront) << "the open dialog stays open";
    EXPECT_EQ(f.offered, QStringList{QStringLiteral("http://during.example/")});

    f.receiver.Stop();
    f.receiver.ShowWindowMessage();
    EXPECT_EQ(f.shown, 2) << "nothing after shutdown";
}

TEST(HandOffReceiver, DroppedLinksComeOneAfterTheOtherOnceTheDropHasEnded) {
    Fixture f;
    f.startupDone = false;
    f.SecondStart(QStringLiteral("http://b.example/"));
    f.receiver.Offer({QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/"),
                      QStringLiteral("http://c.example/")});
    f.startupDone = true;
    f.receiver.Offer({QStringLiteral("http://c.example/")});
    EXPECT_TRUE(f.offered.isEmpty()) << "no dialog inside the drop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 3; }, WaitMs));
    QTest::qWait(300);
    EXPECT_EQ(f.offered,
              (QStringList{QStringLiteral("http://b.example/"), QStringLiteral("http://a.example/"),
                           QStringLiteral("http://c.example/")}));

    // A thousand at once are all kept, each offered once.
    QStringList many;
    for (int i = 0; i < 1000; ++i) {
        many.append(QStringLiteral("https://forum.example/t/%1").arg(i));
    }
    f.offered.clear();
    f.receiver.Offer(many + many);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 1000; }, WaitMs));
    EXPECT_EQ(f.offered, many);
}

TEST(HandOffReceiver, ImportsWaitForStartUpAndDialogsAndComeOnceEach) {
    Fixture f;
    f.startupDone = false;
    const QString name = QString::fromLatin1(HandOffReceiver::ImportFileName);
    ASSERT_TRUE(f.store.Write(name, QStringLiteral("/home/u/topics.txt")));
    f.receiver.ImportMessage();
    f.receiver.ImportMessage(); // the same file again while it waits
    f.SecondStart(QStringLiteral("http://url.example/"));
    QTest::qWait(400);
    EXPECT_TRUE(f.imported.isEmpty()) << "topics are not loaded yet";
    f.startupDone = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.offered.size() == 1; }, WaitMs));
    EXPECT_EQ(f.imported, QStringList{QStringLiteral("/home/u/topics.txt")});

    // The Config dialog, say, is open: the import waits for its close.
    bool messageSent = false;
    QTimer::singleShot(100, [&] {
        f.store.Write(name, QStringLiteral("/home/u/more.txt"));
        f.receiver.ImportMessage();
        messageSent = true;
    });
    int importedDuringDialog = -1;
    RunModal([&] {
        if (messageSent && importedDuringDialog < 0) {
            importedDuringDialog = int(f.imported.size());
            return false;
        }
        return messageSent;
    });
    EXPECT_EQ(importedDuringDialog, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.imported.size() == 2; }, WaitMs));
    EXPECT_EQ(f.imported.back(), QStringLiteral("/home/u/more.txt"));
}
