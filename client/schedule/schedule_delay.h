// When a volume's schedule is next due, as a delay from now in whole
// seconds: wall-clock arithmetic on the local time of day and day of the
// week, with days of 86400 seconds (a change of summer time between now
// and then moves the due time by that change). Thread-safety: a function of
// its arguments and the clock.
#pragma once

#include <cstdint>
#include <optional>

#include "client/schedule/schedule_clock.h"
#include "client/schedule/schedule_settings.h"

namespace vosk::client {

// Daily: the next time the start's time of day comes round, a full day
// when it is now. Weekly: the next day of the set at that time, today
// included when the time is still ahead, at most a week on. None for a
// weekly schedule without days or a kind other than daily and weekly:
// such a schedule would be due at once, and again at once after each
// creation, so it is never due.
std::optional<std::uint32_t> NextDueDelay(std::int32_t kind, std::uint32_t days, std::int64_t start,
                                          const ScheduleClock& clock);

}  // namespace vosk::client
