#pragma once

#include <cstdint>

// A port on 127.0.0.1 that nobody listens on at the moment of the call.
uint16_t UnusedLoopbackPort();
