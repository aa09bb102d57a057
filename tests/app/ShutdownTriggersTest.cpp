// A termination signal ends the program as "Exit" does, whatever is open.
#include "app/ShutdownTriggers.h"
#include "support/Patience.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

TEST(ShutdownTriggers, SignalClosesOpenDialogsThenExitsOnce) {
    int exits = 0;
    int saves = 0;
    bool dialogsOpenAtExit = true;
    ShutdownTriggers triggers({[&] {
                                   ++exits;
                                   dialogsOpenAtExit =
                                       QApplication::activeModalWidget() != nullptr ||
                                       QApplication::activePopupWidget() != nullptr;
                               },
                               [&] { ++saves; }});
    ASSERT_TRUE(triggers.SignalsWatched());

    QDialog outer;
    QDialog inner(&outer);
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    QTimer::singleShot(200, &inner, [&] {
        menu.popup(QPoint(10, 10));
        QTimer::singleShot(200, &menu, [] { ::raise(SIGTERM); });
        inner.exec();
    });
    QTimer::singleShot(20000, &outer, &QDialog::reject); // never hang the suite
    const int outerResult = outer.exec();

    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_EQ(inner.result(), QDialog::Rejected) << "nothing in an open dialog is confirmed";
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(dialogsOpenAtExit);

    ::raise(SIGHUP); // a second signal while ending changes nothing
    QTest::qWait(500);
    EXPECT_EQ(exits, 1);

    triggers.CommitData(); // already ending: nothing more is written
    EXPECT_EQ(saves, 0);
}

TEST(ShutdownTriggers, CommitSavesWithoutEnding) {
    int exits = 0;
    int saves = 0;
    ShutdownTriggers triggers({[&] { ++exits; }, [&] { ++saves; }});
    triggers.CommitData();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(exits, 0);
}

// The session manager's "die" comes as a quit event for the application;
// it ends the run as a signal does, also from inside a dialog's own loop
// (a start-up step), and the quit the close asks for is not taken again.
TEST(ShutdownTriggers, SessionQuitEndsAsExitOnce) {
    int exits = 0;
    bool dialogOpenAtExit = true;
    ShutdownTriggers triggers({[&] {
                                   ++exits;
                                   dialogOpenAtExit = QApplication::activeModalWidget() != nullptr;
                                   QEvent again(QEvent::Quit); // what the close's quit sends
                                   QCoreApplication::sendEvent(QCoreApplication::instance(),
                                                               &again);
                               },
                               [] {}});
    QDialog dialog;
    QTimer::singleShot(200, &dialog, [] {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    });
    QTimer::singleShot(20000, &dialog, &QDialog::reject); // never hang the suite
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(dialogOpenAtExit) << "nothing in an open dialog is confirmed";
}
