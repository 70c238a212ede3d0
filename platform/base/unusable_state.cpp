#include "base/unusable_state.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace vosk {

void ReportUnusableState(std::string_view who, const std::exception& error) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::string line = std::string(who) + ": " + error.what() + "\n";
  const std::lock_guard lock(mutex);
  if (said.insert(line).second) std::fputs(line.c_str(), stderr);
}

}  // namespace vosk
