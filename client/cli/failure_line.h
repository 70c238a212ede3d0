// How vvss says what failed: one line naming the step, the code with its
// name, and what the engine said besides (the writer, the selection entry).
#pragma once

#include <string>
#include <string_view>

#include "client/engine/engine_front.h"
#include "vosk_platform.h"

namespace vosk::cli {

// `text` with its line breaks, a system's "\r\n" included, each made one
// space, and none at either end.
std::wstring OneLine(std::wstring_view text);

// "0x800423F4 VSS_E_WRITERERROR_NONRETRYABLE": the code in hexadecimal and
// its name, or the system's text for it, on one line.
std::wstring CodeText(HRESULT code);

// "AddToSnapshotSet failed: 0x8004230C VSS_E_VOLUME_NOT_SUPPORTED", or with
// a detail "DoSnapshotSet failed: writer "Sales" is VSS_WS_FAILED_AT_FREEZE
// (0x800423F4 VSS_E_WRITERERROR_NONRETRYABLE)"; without a step, the rest.
std::wstring FailureText(const client::EngineFailure& failure);

}  // namespace vosk::cli
