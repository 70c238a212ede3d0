/*
 * Builds the record the dialog's OK would store. The stored start, or today's local midnight when
 * there is none, gets the chosen hour and minute, and the chosen enabled flag, kind and days are
 * copied over the stored record.
 */
#include "client/schedule/schedule_choice.h"

namespace vosk::client {

ScheduleSettings ChosenSchedule(const ScheduleSettings& stored, const ScheduleChoice& choice,
                                const ScheduleClock& clock) {
  SYSTEMTIME picked;
  if (stored.start != 0) {
    picked = clock.ToLocalDateTime(stored.start);
  } else {
    picked = clock.ToLocalDateTime(clock.Now());
    // With a stored start and a chosen time, the stored date and seconds are kept.
    picked.wHour = picked.wMinute = picked.wSecond = picked.wMilliseconds = 0;
  }
  if (choice.time) {
    picked.wHour = choice.time->hour;
    picked.wMinute = choice.time->minute;
  }
  ScheduleSettings settings = stored;
  settings.enabled = choice.enabled ? 1 : 0;
  settings.kind = choice.kind;
  if (choice.days) settings.days = *choice.days;
  settings.start = clock.FromLocalDateTime(picked);
  return settings;
}

}  // namespace vosk::client
