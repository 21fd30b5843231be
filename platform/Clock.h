// Time stamps for the log and a millisecond tick counter.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// The local time, a blank and the long date, both in the user's locale (LC_ALL, LC_TIME,
// LANG); in the C locale for example "18:15:23 Monday, December 14, 2026". Never touches
// the process locale.
std::string TimeStamp();
// The same for a given moment (local time).
std::string TimeStamp(std::time_t when);
// As TimeStamp, but in the named locale ("C", "de_DE.UTF-8", ...); an unknown name
// falls back to C.
std::string TimeStampIn(const char* localeName, std::time_t when);

// Milliseconds of a monotonic clock as an unsigned 32-bit number; it wraps after about
// 49.7 days, so intervals are taken as the unsigned difference of two ticks.
std::uint32_t TickCount();

}  // namespace platform
