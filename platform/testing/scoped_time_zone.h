// The process's time zone set to a POSIX TZ text (such as "UTC+5", five
// hours west with no summer time) while the object lives, and the one
// before put back afterwards. Not thread-safe: create it on the test's main
// thread while no other thread reads local time.
#pragma once

#include <optional>
#include <string>

namespace vosk {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace vosk
