#pragma once

#include <QTest>

// How long a test waits for something that must happen, in milliseconds:
// long, because a loaded machine makes things slow, never wrong. Waits use
// Qt's own QTest::qWaitFor and QTest::qWait.
inline constexpr int WaitMs = 20000;
