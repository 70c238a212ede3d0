// The symbolic names of the HRESULTs this system speaks of, as the
// platform's headers spell them: one table for the engine's error texts,
// the command-line tools and the writers file. A user that names only some
// codes keeps its own list of codes and looks their names up here.
// Immutable data: every function may be called from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vosk_platform.h"

namespace vosk {

// What a writer may fail with, VSS_E_WRITERERROR_*.
inline constexpr HRESULT kWriterErrorCodes[] = {
    static_cast<HRESULT>(0x800423F0), static_cast<HRESULT>(0x800423F1),
    static_cast<HRESULT>(0x800423F2), static_cast<HRESULT>(0x800423F3),
    static_cast<HRESULT>(0x800423F4)};

// The name of `hr` ("VSS_E_PROVIDER_VETO"); nullptr for a code without one.
const char* HResultSymbol(HRESULT hr);

// The name of `hr` when it is one of `codes`; nullptr otherwise.
const char* HResultSymbolAmong(std::span<const HRESULT> codes, HRESULT hr);

// The code of one of `codes` named `name`; nullopt when none of them is.
std::optional<HRESULT> HResultFromSymbolAmong(std::span<const HRESULT> codes,
                                              std::string_view name);

}  // namespace vosk
