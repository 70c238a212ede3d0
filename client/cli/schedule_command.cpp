// vvss schedule: the schedules the dialog keeps, read and written as the
// dialog reads and writes them, so that a script can deploy schedules and
// the dialog shows them at its next start.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/utf16.h"
#include "client/cli/commands.h"
#include "client/cli/shadow_copy_text.h"
#include "client/cli/volume_argument.h"
#include "client/engine/check.h"
#include "client/engine/fixed_volumes.h"
#include "client/engine/vssclient.h"
#include "client/schedule/schedule_choice.h"
#include "client/schedule/schedule_delay.h"
#include "client/schedule/schedule_store.h"
#include "commandline/arguments.h"
#include "commandline/usage_error.h"

namespace vosk::cli {
namespace {

using commandline::Arguments;
using commandline::UsageError;

// Indexed by bit number with Sunday at 0, so ParseDays and DaysText share one mapping: bit 1 is
// "mon" and bit 6 is "sat".
constexpr const char* kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

using TimeOfDay = client::ScheduleChoice::TimeOfDay;

// "HH:MM", from 00:00 to 23:59.
TimeOfDay ParseTimeOfDay(const std::string& text) {
  const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
  // The digit checks run only after the size test succeeds, so a text shorter than five characters
  // is never indexed past its end.
  const bool shaped =
      text.size() == 5 && text[2] == ':' && digit(0) && digit(1) && digit(3) && digit(4);
  // A misshaped text gets -1 for both parts, which the range test below refuses with the same
  // message as an out-of-range value. "07:05" gives hour 7 and minute 5, while "24:00" gives 24
  // and is refused.
  const int hour = shaped ? (text[0] - '0') * 10 + (text[1] - '0') : -1;
  const int minute = shaped ? (text[3] - '0') * 10 + (text[4] - '0') : -1;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw UsageError("the time of day is not HH:MM from 00:00 to 23:59: " + text);
  }
  return {static_cast<WORD>(hour), static_cast<WORD>(minute)};
}

// "mon,wed,fri": the days' bits, bit 0 Sunday.
std::uint32_t ParseDays(const std::string& text) {
  std::uint32_t days = 0;
  std::size_t begin = 0;
  // "<=" lets an empty text, or the empty name after a trailing comma, reach the name check and be
  // refused. For "mon,wed" the comma is at 3, giving "mon" (bit 1); begin becomes 4, and find's
  // npos is clamped to 7, giving "wed" (bit 3); begin becomes 8, so the loop ends with days 10.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    const std::string day = text.substr(begin, end - begin);
    bool known = false;
    for (std::uint32_t bit = 0; bit < 7; ++bit) {
      if (day == kDayNames[bit]) {
        // A repeated name sets the same bit again, so "mon,mon" means Monday alone.
        days |= 1u << bit;
        known = true;
      }
    }
    if (!known) throw UsageError("not a day (sun, mon, tue, wed, thu, fri, sat): " + day);
    begin = end + 1;
  }
  return days;
}

// Names the set bits Sunday first, whatever order they were typed in, so 10 gives "mon,wed". No
// bits give an empty text, which a listing shows as "-" or null.
std::string DaysText(std::uint32_t days) {
  std::string text;
  for (std::uint32_t bit = 0; bit < 7; ++bit) {
    if ((days & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ',';
    text += kDayNames[bit];
  }
  return text;
}

std::string TimeOfDayText(std::int64_t start, const client::ScheduleClock& clock) {
  // The stored start becomes seconds since local midnight: 49500 prints as "13:45" (49500 / 3600 =
  // 13, and 2700 / 60 = 45), and "% 24" keeps the hour within one day.
  const std::int32_t seconds = clock.ToLocal(start).seconds;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / kSecondsPerHour % 24,
                seconds % kSecondsPerHour / kSecondsPerMinute);
  return text;
}

struct VolumeSchedule {
  client::FixedVolume volume;
  client::StoredSchedule stored;
};

// What a listing says of one volume's schedule: each field, or the reason
// the stored value is not a schedule.
struct ScheduleText {
  std::string problem;  // empty for a schedule
  bool enabled = false;
  std::string kind, days, time, next_local, next_utc;
};

ScheduleText Describe(const client::StoredSchedule& stored, const client::ScheduleClock& clock) {
  ScheduleText text;
  // A wrong-sized value has no settings to read, so it is reported before any field is looked at.
  if (stored.state == client::StoredSchedule::State::kWrongSize) {
    text.problem = "a stored value of " + std::to_string(stored.size) + " bytes, not 24";
    return text;
  }
  const client::ScheduleSettings& settings = stored.settings;
  // Any other kind stops the description here, which leaves enabled, days and time unset, so only
  // the problem is printed.
  if (settings.kind != client::kScheduleDaily && settings.kind != client::kScheduleWeekly) {
    text.problem = "a stored record of unknown kind " + std::to_string(settings.kind);
    return text;
  }
  text.enabled = settings.enabled != 0;
  text.kind = settings.kind == client::kScheduleDaily ? "daily" : "weekly";
  text.days = DaysText(settings.days);
  // A start of zero leaves the time empty, so it prints as "-" or null rather than as 00:00.
  text.time = settings.start != 0 ? TimeOfDayText(settings.start, clock) : "";
  // A due time is sought only for an enabled schedule, and only when NextDueDelay yields a delay;
  // otherwise both next fields stay empty.
  if (const auto delay =
          text.enabled ? client::NextDueDelay(settings.kind, settings.days, settings.start, clock)
                       : std::nullopt) {
    // The delay added to the clock's present time gives the due moment, which is turned into
    // file-time ticks so it can be printed both in local time and in UTC.
    const VSS_TIMESTAMP due = client::AsFileTimeTicks(clock.Now() + *delay);
    text.next_local = ToUtf8(client::FileTimeToLocalString(due));
    text.next_utc = ToUtf8(UtcTimeText(due));
  }
  return text;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// An empty field becomes JSON null rather than "", so a script can tell a missing value apart.
std::string JsonText(const std::string& text) {
  return text.empty() ? "null" : ToUtf8(JsonString(FromUtf8(text)));
}

void PrintSchedule(const VolumeSchedule& entry, bool json, const client::ScheduleClock& clock) {
  const std::string root = ToUtf8(entry.volume.root);
  // A volume with nothing stored gets a blank ScheduleText, with no problem and not enabled. The
  // text line then reads "none" with dashes, and JSON gives stored false with null fields.
  const bool none = entry.stored.state == client::StoredSchedule::State::kNone;
  const ScheduleText text = none ? ScheduleText{} : Describe(entry.stored, clock);
  std::string line;
  if (json) {
    line = "{\"volume\":" + ToUtf8(JsonString(entry.volume.root)) +
           ",\"volume_name\":" + ToUtf8(JsonString(entry.volume.volumeName)) +
           ",\"stored\":" + (none ? "false" : "true");
    if (!text.problem.empty()) {
      line += ",\"problem\":" + JsonText(text.problem) + "}";
    } else {
      // JSON carries next_due in UTC, while the text line shows the local time.
      line += ",\"enabled\":" + std::string(text.enabled ? "true" : "false") +
              ",\"kind\":" + JsonText(text.kind) + ",\"days\":" + JsonText(text.days) +
              ",\"time\":" + JsonText(text.time) + ",\"next_due\":" + JsonText(text.next_utc) + "}";
    }
  } else if (!text.problem.empty()) {
    // A stored value that is not a schedule prints "invalid" in the on/off column, followed by the
    // reason.
    line = root + "\tinvalid\t" + text.problem;
  } else {
    line = root + "\t" +
           (none           ? "none"
            : text.enabled ? "on"
                           : "off") +
           "\t" + OrDash(text.kind) + "\t" + OrDash(text.days) + "\t" + OrDash(text.time) + "\t" +
           OrDash(text.next_local);
  }
  std::printf("%s\n", line.c_str());
}

int ListSchedules(const Arguments& arguments) {
  if (!arguments.operands().empty()) throw UsageError("schedule list takes no operand");
  // A bitmask of drive letters with bit 0 for A:; zero means the call failed, and the guarded call
  // below reports that.
  const DWORD drives = GetLogicalDrives();
  client::CheckWin32(L"L\"GetLogicalDrives\"", [&] { return drives != 0; });
  const client::ScheduleClock& clock = client::SystemScheduleClock();
  client::ForEachFixedVolume(drives, [&](const client::FixedVolume& volume) {
    // A volume without a unique name has no name to read a schedule under, so it is left out of
    // the listing.
    if (volume.volumeName.empty()) return;
    PrintSchedule({volume, client::ReadStoredSchedule(volume.volumeName)}, arguments.Has("--json"),
                  clock);
  });
  return 0;
}

int WriteSchedule(const std::wstring& volume, const client::ScheduleSettings& settings) {
  // A refused write returns 1, the exit status of a failed operation, after one line on standard
  // error naming the registry key.
  if (!client::WriteScheduleSettings(volume, settings)) {
    WriteErrorLine(L"the schedule cannot be stored under HKEY_CURRENT_USER\\" +
                   std::wstring(client::kClientRegistryKey));
    return 1;
  }
  return 0;
}

// As the schedule dialog stores it when the operator checks "Enable",
// chooses the kind (and, weekly, the days) and the time, and presses OK.
int SetSchedule(const Arguments& arguments) {
  const auto& operands = arguments.operands();
  const bool daily = arguments.Has("--daily");
  // Equal answers mean both flags were given, or neither, and either one is bad use.
  if (daily == arguments.Has("--weekly")) {
    throw UsageError("schedule set needs --daily or --weekly");
  }
  // Daily takes VOLUME and HH:MM, and weekly takes VOLUME, DAYS and HH:MM. The time is therefore
  // always the last operand, and the days, when present, the second.
  if (operands.size() != (daily ? 2u : 3u)) {
    throw UsageError(daily ? "usage: vvss schedule set VOLUME --daily HH:MM"
                           : "usage: vvss schedule set VOLUME --weekly DAYS HH:MM");
  }
  client::ScheduleChoice choice;
  choice.enabled = true;
  choice.kind = daily ? client::kScheduleDaily : client::kScheduleWeekly;
  // Both texts are parsed before the volume is resolved, so a malformed time or day list is
  // refused as bad use without any volume look-up.
  choice.time = ParseTimeOfDay(operands.back());
  if (!daily) choice.days = ParseDays(operands[1]);
  const std::wstring volume = ResolveVolume(FromUtf8(operands[0]));
  // The stored settings are read first and passed to ChosenSchedule together with the choice and
  // the system clock; its result is the record written back.
  return WriteSchedule(volume, client::ChosenSchedule(client::ReadScheduleSettings(volume), choice,
                                                      client::SystemScheduleClock()));
}

// As the schedule dialog stores it when the operator clears "Enable" and
// presses OK: the rest is kept for a later schedule.
int TurnScheduleOff(const Arguments& arguments) {
  if (arguments.operands().size() != 1) throw UsageError("usage: vvss schedule off VOLUME");
  const std::wstring volume = ResolveVolume(FromUtf8(arguments.operands()[0]));
  const client::ScheduleSettings stored = client::ReadScheduleSettings(volume);
  client::ScheduleChoice choice;
  // Only the stored kind is copied into the choice, and enabled is left as ScheduleChoice starts
  // it.
  choice.kind = stored.kind;
  return WriteSchedule(volume,
                       client::ChosenSchedule(stored, choice, client::SystemScheduleClock()));
}

}  // namespace

int ScheduleCommand(const Words& words, TerminalFront& /*front*/) {
  if (words.empty()) throw UsageError("schedule needs list, set or off");
  const std::string action = words.front();
  // The action word is dropped, so each handler sees only its own operands and the flags its
  // Arguments allows: --json for list, --daily and --weekly for set, and none for off.
  const Words rest(words.begin() + 1, words.end());
  if (action == "list") return ListSchedules(Arguments(rest, {"--json"}, {}));
  if (action == "set") return SetSchedule(Arguments(rest, {"--daily", "--weekly"}, {}));
  if (action == "off") return TurnScheduleOff(Arguments(rest, {}, {}));
  throw UsageError("schedule needs list, set or off, not " + action);
}

}  // namespace vosk::cli
