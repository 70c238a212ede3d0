/*
 * Sets TZ and calls tzset so the C library rereads the zone, keeping any earlier TZ to restore, or
 * unsetting it, afterwards.
 */
#include "testing/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>

namespace vosk {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* previous = std::getenv("TZ")) previous_ = previous;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace vosk
