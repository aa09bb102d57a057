#pragma once

#include "monitor/TMyThread.h"

#include <chrono>
#include <functional>
#include <thread>

// Short limits so that failure cases end quickly; the read timeout still
// leaves a loaded machine plenty of slack for the cases that must succeed.
inline WorkerOptions QuickOptions() {
    WorkerOptions options;
    options.ReadTimeoutMs = 1500;
    options.ConnectTimeoutMs = 5000;
    return options;
}

// Polls `done` until it holds; false after `limit`. Generous limits: the
// tests run on a small shared machine, often under a sanitizer.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
