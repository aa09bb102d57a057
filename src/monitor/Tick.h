#pragma once

#include <cstdint>

// The scheduler counts time in ticks; the check interval, the topics'
// count-downs and the settings' interval are all counts of ticks.
inline constexpr int TickMs = 500;

// The check interval when none is set or the stored one is unusable: a topic
// comes due once every 121 ticks, about once a minute.
inline constexpr int32_t DefaultCheckInterval = 120;
