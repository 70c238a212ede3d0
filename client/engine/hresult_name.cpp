#include "client/engine/hresult_name.h"

#include <cstring>

#include "base/hresult_names.h"

namespace vosk::client {
namespace {

// The codes the operator sees by name; every other one is the system's text.
constexpr HRESULT kNamedCodes[] = {
    static_cast<HRESULT>(0x00000000),  // S_OK
    static_cast<HRESULT>(0x00000001),  // S_FALSE
    static_cast<HRESULT>(0x00042309),  // VSS_S_ASYNC_PENDING
    static_cast<HRESULT>(0x0004230A),  // VSS_S_ASYNC_FINISHED
    static_cast<HRESULT>(0x0004230B),  // VSS_S_ASYNC_CANCELLED
    static_cast<HRESULT>(0x00042321),  // VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED
    static_cast<HRESULT>(0x8000FFFF),  // E_UNEXPECTED
    static_cast<HRESULT>(0x8007000E),  // E_OUTOFMEMORY
    static_cast<HRESULT>(0x80042301),  // VSS_E_BAD_STATE
    static_cast<HRESULT>(0x80042303),  // VSS_E_PROVIDER_ALREADY_REGISTERED
    static_cast<HRESULT>(0x80042304),  // VSS_E_PROVIDER_NOT_REGISTERED
    static_cast<HRESULT>(0x80042306),  // VSS_E_PROVIDER_VETO
    static_cast<HRESULT>(0x80042307),  // VSS_E_PROVIDER_IN_USE
    static_cast<HRESULT>(0x80042308),  // VSS_E_OBJECT_NOT_FOUND
    static_cast<HRESULT>(0x8004230C),  // VSS_E_VOLUME_NOT_SUPPORTED
    static_cast<HRESULT>(0x8004230D),  // VSS_E_OBJECT_ALREADY_EXISTS
    static_cast<HRESULT>(0x8004230E),  // VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER
    static_cast<HRESULT>(0x8004230F),  // VSS_E_UNEXPECTED_PROVIDER_ERROR
    static_cast<HRESULT>(0x80042310),  // VSS_E_CORRUPT_XML_DOCUMENT
    static_cast<HRESULT>(0x80042311),  // VSS_E_INVALID_XML_DOCUMENT
    static_cast<HRESULT>(0x80042312),  // VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED
    static_cast<HRESULT>(0x80042313),  // VSS_E_FLUSH_WRITES_TIMEOUT
    static_cast<HRESULT>(0x80042314),  // VSS_E_HOLD_WRITES_TIMEOUT
    static_cast<HRESULT>(0x80042315),  // VSS_E_UNEXPECTED_WRITER_ERROR
    static_cast<HRESULT>(0x80042316),  // VSS_E_SNAPSHOT_SET_IN_PROGRESS
    static_cast<HRESULT>(0x80042317),  // VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED
    static_cast<HRESULT>(0x80042318),  // VSS_E_WRITER_INFRASTRUCTURE
    static_cast<HRESULT>(0x80042319),  // VSS_E_WRITER_NOT_RESPONDING
    static_cast<HRESULT>(0x8004231A),  // VSS_E_WRITER_ALREADY_SUBSCRIBED
    static_cast<HRESULT>(0x8004231B),  // VSS_E_UNSUPPORTED_CONTEXT
    static_cast<HRESULT>(0x8004231D),  // VSS_E_VOLUME_IN_USE
    static_cast<HRESULT>(0x8004231E),  // VSS_E_MAXIMUM_DIFFAREA_ASSOCIATIONS_REACHED
    static_cast<HRESULT>(0x8004231F),  // VSS_E_INSUFFICIENT_STORAGE
    static_cast<HRESULT>(0x80042320),  // VSS_E_NO_SNAPSHOTS_IMPORTED
};

// The system's text, from its own message table, in the user's language.
std::wstring SystemText(HRESULT hr) {
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (text == nullptr) return {};
  std::wstring result(text, length);
  LocalFree(text);
  return result;
}

}  // namespace

std::wstring HResultName(HRESULT hr) {
  if (const char* name = HResultSymbolAmong(kNamedCodes, hr))
    return std::wstring(name, name + std::strlen(name));
  std::wstring text = SystemText(hr);
  return text.empty() ? L"<Unknown error code>" : text;
}

}  // namespace vosk::client
