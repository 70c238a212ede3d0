/*
 * Works out the seconds until a stored schedule is next due. It compares the clock's local time of
 * day now with that of the start, and steps through the days of the week for a weekly schedule.
 */
#include "client/schedule/schedule_delay.h"

namespace vosk::client {
namespace {

constexpr std::int64_t kDay = 86400;

// Day of week 1 is Sunday and maps to bit 0, up to 7 (Saturday) at bit 6.
bool HasDay(std::uint32_t days, std::int32_t dayOfWeek) {
  return (days >> (dayOfWeek - 1) & 1u) != 0;
}

}  // namespace

std::optional<std::uint32_t> NextDueDelay(std::int32_t kind, std::uint32_t days, std::int64_t start,
                                          const ScheduleClock& clock) {
  const LocalTimeOfDay now = clock.ToLocal(clock.Now());
  const std::int64_t n = now.seconds;
  const std::int64_t s = clock.ToLocal(start).seconds;

  if (kind == kScheduleDaily) {
    // A start at 01:00 (3600) seen at 02:00 (7200) gives 3600 - 7200 + 86400 = 82800; equal times
    // give a full day.
    return static_cast<std::uint32_t>(n >= s ? s - n + kDay : s - n);
  }
  if (kind != kScheduleWeekly) return std::nullopt;

  const std::int32_t w = now.dayOfWeek;
  for (std::int32_t i = w; i <= 7; ++i) {
    const std::int64_t delay = (i - w) * kDay + s - n;
    // Today counts only while its start time is still ahead, since the delay must be positive.
    if (HasDay(days, i) && delay > 0) return static_cast<std::uint32_t>(delay);
  }
  // Wraps to next week; for a Friday (6) and only Monday set (2), the delay is (2 - 6 + 7) = 3
  // days plus s - n.
  for (std::int32_t j = 1; j <= w; ++j) {
    if (HasDay(days, j)) return static_cast<std::uint32_t>((j - w + 7) * kDay + s - n);
  }
  return std::nullopt;
}

}  // namespace vosk::client
