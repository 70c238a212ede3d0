/*
 * Maps HRESULT values to their symbolic names through one constant table, searched linearly in
 * both directions. The Among variants first restrict the answer to the caller's list of codes, so
 * a caller gets names only for codes it listed, even though the table holds more. Lookups compare
 * the 32-bit pattern, so an HRESULT that is negative as a signed value matches its unsigned table
 * row.
 */
#include "base/hresult_names.h"

#include <cstdint>

namespace vosk {
namespace {

// The code is held unsigned so that hex literals above 0x7FFFFFFF fit without a cast.
struct Named {
  std::uint32_t code;
  const char* name;
};

// In the order of the codes.
constexpr Named kNames[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x00042309, "VSS_S_ASYNC_PENDING"},
    {0x0004230A, "VSS_S_ASYNC_FINISHED"},
    {0x0004230B, "VSS_S_ASYNC_CANCELLED"},
    {0x00042321, "VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80040154, "REGDB_E_CLASSNOTREG"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80042301, "VSS_E_BAD_STATE"},
    {0x80042302, "VSS_E_UNEXPECTED"},
    {0x80042303, "VSS_E_PROVIDER_ALREADY_REGISTERED"},
    {0x80042304, "VSS_E_PROVIDER_NOT_REGISTERED"},
    {0x80042306, "VSS_E_PROVIDER_VETO"},
    {0x80042307, "VSS_E_PROVIDER_IN_USE"},
    {0x80042308, "VSS_E_OBJECT_NOT_FOUND"},
    {0x8004230C, "VSS_E_VOLUME_NOT_SUPPORTED"},
    {0x8004230D, "VSS_E_OBJECT_ALREADY_EXISTS"},
    {0x8004230E, "VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER"},
    {0x8004230F, "VSS_E_UNEXPECTED_PROVIDER_ERROR"},
    {0x80042310, "VSS_E_CORRUPT_XML_DOCUMENT"},
    {0x80042311, "VSS_E_INVALID_XML_DOCUMENT"},
    {0x80042312, "VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED"},
    {0x80042313, "VSS_E_FLUSH_WRITES_TIMEOUT"},
    {0x80042314, "VSS_E_HOLD_WRITES_TIMEOUT"},
    {0x80042315, "VSS_E_UNEXPECTED_WRITER_ERROR"},
    {0x80042316, "VSS_E_SNAPSHOT_SET_IN_PROGRESS"},
    {0x80042317, "VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED"},
    {0x80042318, "VSS_E_WRITER_INFRASTRUCTURE"},
    {0x80042319, "VSS_E_WRITER_NOT_RESPONDING"},
    {0x8004231A, "VSS_E_WRITER_ALREADY_SUBSCRIBED"},
    {0x8004231B, "VSS_E_UNSUPPORTED_CONTEXT"},
    {0x8004231D, "VSS_E_VOLUME_IN_USE"},
    {0x8004231E, "VSS_E_MAXIMUM_DIFFAREA_ASSOCIATIONS_REACHED"},
    {0x8004231F, "VSS_E_INSUFFICIENT_STORAGE"},
    {0x80042320, "VSS_E_NO_SNAPSHOTS_IMPORTED"},
    {0x800423F0, "VSS_E_WRITERERROR_INCONSISTENTSNAPSHOT"},
    {0x800423F1, "VSS_E_WRITERERROR_OUTOFRESOURCES"},
    {0x800423F2, "VSS_E_WRITERERROR_TIMEOUT"},
    {0x800423F3, "VSS_E_WRITERERROR_RETRYABLE"},
    {0x800423F4, "VSS_E_WRITERERROR_NONRETRYABLE"},
};

// A linear search; an empty span gives false, and then both Among functions return nothing.
bool Among(std::span<const HRESULT> codes, HRESULT hr) {
  for (const HRESULT code : codes) {
    if (code == hr) return true;
  }
  return false;
}

}  // namespace

const char* HResultSymbol(HRESULT hr) {
  for (const Named& entry : kNames) {
    // Through the cast, E_UNEXPECTED, negative as a signed HRESULT, equals the row 0x8000FFFF. The
    // scan is linear, so lookup does not depend on the table's order.
    if (entry.code == static_cast<std::uint32_t>(hr)) return entry.name;
  }
  // A code between rows, such as 0x80042305, lands here.
  return nullptr;
}

const char* HResultSymbolAmong(std::span<const HRESULT> codes, HRESULT hr) {
  // Membership is tested first: E_OUTOFMEMORY has a row but gives nullptr when the list lacks it.
  return Among(codes, hr) ? HResultSymbol(hr) : nullptr;
}

std::optional<HRESULT> HResultFromSymbolAmong(std::span<const HRESULT> codes,
                                              std::string_view name) {
  for (const Named& entry : kNames) {
    const auto code = static_cast<HRESULT>(entry.code);
    // The name must match exactly, by string_view equality, so lower case, a trailing space or a
    // bare prefix matches no row. The row supplies the code, and the list decides whether that
    // code counts.
    if (name == entry.name && Among(codes, code)) return code;
  }
  return std::nullopt;
}

}  // namespace vosk
