// The record the schedule dialog stores for an operator's choices, made
// without the dialog: vvss schedule writes what the dialog would, so the
// two read each other's records. Thread-safety: a function of its
// arguments and the clock.
#pragma once

#include <cstdint>
#include <optional>

#include "client/schedule/schedule_clock.h"
#include "client/schedule/schedule_settings.h"

namespace vosk::client {

struct ScheduleChoice {
  struct TimeOfDay {
    WORD hour;
    WORD minute;
  };
  bool enabled = false;
  std::int32_t kind = kScheduleDaily;
  std::optional<std::uint32_t> days;  // the boxes checked; none leaves them as stored
  std::optional<TimeOfDay> time;      // the time picked; none leaves the picker's
};

// `stored` as the dialog's OK leaves it: the dialog shows the stored record
// (a start of today at midnight when there is none), the operator makes
// the choices, and the picker's date and seconds stay as shown.
ScheduleSettings ChosenSchedule(const ScheduleSettings& stored, const ScheduleChoice& choice,
                                const ScheduleClock& clock);

}  // namespace vosk::client
