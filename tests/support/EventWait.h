#pragma once

#include <functional>

// Handles the event loop's events until `condition` holds; false when
// `timeoutMs` passed first. Polls, so a loaded machine only makes it slower.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// Handles events for about `milliseconds`.
void RunEventsFor(int milliseconds);
