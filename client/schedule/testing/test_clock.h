// A clock for tests: the time is what the test sets, the zone a fixed
// offset with an optional summer time from one instant on.
#pragma once

#include <climits>
#include <cstdint>

#include "client/schedule/schedule_clock.h"

namespace vosk::client {

inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date.
inline std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The civil date of a day since 1970-01-01.
inline SYSTEMTIME CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
  date.wMonth = static_cast<WORD>(m);
  date.wDay = static_cast<WORD>(d);
  return date;
}

// A clock in a zone `offset` seconds east of UTC, and `offset + summer`
// from the instant `summer_from` on.
class TestClock final : public ScheduleClock {
 public:
  explicit TestClock(std::int64_t offset, std::int64_t summer = 0,
                     std::int64_t summer_from = INT64_MAX)
      : offset_(offset), summer_(summer), summer_from_(summer_from) {}

  void SetNow(std::int64_t now) { now_ = now; }
  std::int64_t Now() const override { return now_; }
  LocalTimeOfDay ToLocal(std::int64_t time) const override {
    const std::int64_t local = time + Offset(time);
    const std::int64_t day = local >= 0 ? local / kDay : (local - kDay + 1) / kDay;
    return {static_cast<std::int32_t>(local - day * kDay),
            static_cast<std::int32_t>(((day % 7) + 7 + 4) % 7 + 1)};  // 1970-01-01: Thursday
  }
  SYSTEMTIME ToLocalDateTime(std::int64_t time) const override {
    const LocalTimeOfDay of_day = ToLocal(time);
    const std::int64_t day = (time + Offset(time) - of_day.seconds) / kDay;
    SYSTEMTIME local = CivilFromDays(day);
    local.wDayOfWeek = static_cast<WORD>(of_day.dayOfWeek - 1);
    local.wHour = static_cast<WORD>(of_day.seconds / kHour);
    local.wMinute = static_cast<WORD>(of_day.seconds / 60 % 60);
    local.wSecond = static_cast<WORD>(of_day.seconds % 60);
    return local;
  }
  std::int64_t FromLocalDateTime(const SYSTEMTIME& local) const override {
    return Local(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
  }

  // The UTC time of a local date and time in this zone.
  std::int64_t Local(int y, unsigned m, unsigned d, int h, int mi, int s = 0) const {
    const std::int64_t local = DaysFromCivil(y, m, d) * kDay + h * kHour + mi * 60 + s;
    const std::int64_t winter = local - offset_;
    return winter >= summer_from_ ? local - offset_ - summer_ : winter;
  }

 private:
  std::int64_t Offset(std::int64_t time) const {
    return offset_ + (time >= summer_from_ ? summer_ : 0);
  }

  std::int64_t now_ = 0;
  std::int64_t offset_, summer_, summer_from_;
};

}  // namespace vosk::client
