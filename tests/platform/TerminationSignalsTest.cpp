// SIGTERM, SIGINT and SIGHUP arrive as a Qt signal in the event loop.
#include "platform/TerminationSignals.h"
#include "support/Patience.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>

TEST(TerminationSignals, EachSignalArrivesInTheEventLoop) {
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.IsActive());
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        QList<int> received;
        // Declared after the list and so destroyed before it, which cuts the connection while the
        // list still exists. Each round therefore gets only its own signal.
        QObject context;
        QObject::connect(&watcher, &TerminationSignals::Received, &context,
                         [&](int n) { received.append(n); });
        ASSERT_EQ(::raise(number), 0); // without the handler this would end the test
        // raise returns only after the handler has run in this thread, so an empty list shows that
        // delivery was put off to the event loop.
        EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the signal handler";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, WaitMs));
        EXPECT_EQ(received, QList<int>{number});
    }
}

TEST(TerminationSignals, DefaultsComeBackAndOnlyOneWatcherAtATime) {
    {
        TerminationSignals first;
        TerminationSignals second;
        EXPECT_TRUE(first.IsActive());
        EXPECT_FALSE(second.IsActive());
    }
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        // With a null new action sigaction only reports the current one.
        ASSERT_EQ(::sigaction(number, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    // The first watcher is gone, so its place is free again.
    TerminationSignals again;
    EXPECT_TRUE(again.IsActive());
}
