// The emulator state's file form: JSON, so that a person can read the
// array's state and a broken file can be repaired by hand.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "emulator/array_model.h"

namespace vosk::emulator {

class StateFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string StateToJson(const EmulatorState& state);

// Throws StateFormatError saying what does not parse.
EmulatorState StateFromJson(std::string_view text);

}  // namespace vosk::emulator
