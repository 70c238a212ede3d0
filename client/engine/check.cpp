#include "client/engine/check.h"

#include <cstdint>

#include "client/engine/engine_front.h"
#include "client/engine/hresult_error.h"
#include "client/engine/hresult_name.h"

namespace vosk::client {
namespace {

// The codes an operator meets in normal use, in words that say what to do.
// E_OUTOFMEMORY is how the provider refuses a replication the array cannot
// carry out.
constexpr CodeText kSpecialMessages[] = {
    {0x8007000E, L"VReplica task can not be performed due to internal errors.\n"},
    {0x80042317,
     L"The volume has been added to the maximum space or number of shadow copy sets.\n"},
    {0x80042316,
     L"Only one shadow copy creation operation can be in progress at one time. Wait to try "
     L"again.\n"},
    {0x80042308, L"The specified shadow copy does not exist or is not exposed.\n"},
};

unsigned long AsUnsigned(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

// The called function in a call text: "AddToSnapshotSet" for
// "\"m_pVssObject->AddToSnapshotSet(...)\"", "CreateFile" for
// "L\"CreateFile\"".
std::wstring CalledName(std::wstring_view call_text) {
  std::wstring_view text = call_text;
  if (text.starts_with(L'L')) text.remove_prefix(1);
  if (text.starts_with(L'"')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of(L"(\" "));
  for (const std::wstring_view separator : {L"->", L"::"}) {
    const std::size_t found = text.rfind(separator);
    if (found != std::wstring_view::npos) text.remove_prefix(found + separator.size());
  }
  return std::wstring(text);
}

// The step a failed call stops: the called function, except for a wait on
// (or a query of) an asynchronous operation, whose failure is the failure
// of the operation waited on, named by the step that started it.
std::wstring FailedStep(std::wstring_view call_text) {
  constexpr std::wstring_view kAsyncCall = L"\"pAsync->";
  return call_text.starts_with(kAsyncCall) ? CallingStep() : CalledName(call_text);
}

}  // namespace

void ReportFailure(const std::wstring& step, HRESULT code, const std::wstring& detail) {
  CurrentEngineFront().OnFailure({step, code, detail});
}

std::wstring CallingStep() {
  std::wstring_view caller = ScopeTrace::CallingFunction();
  constexpr std::wstring_view kEngine = L"VssClient::";
  if (caller.starts_with(kEngine)) caller.remove_prefix(kEngine.size());
  return std::wstring(caller);
}

void PrintRerunAdvice() {
  ScopeTrace::Print(L"- Please re-run the operation with tracing enabled to get more details.");
}

void TraceComCall(const wchar_t* call_text, const std::source_location& where) {
  ScopeTrace::PrintAt(where.file_name(), static_cast<int>(where.line()),
                      ScopeTrace::CurrentFunction(), L"Executing COM call '%ls'", call_text);
}

bool CheckReturned(const wchar_t* call_text, HRESULT hr) {
  ScopeTrace::Print(L"- Returned HRESULT = 0x%08lx", AsUnsigned(hr));
  if (SUCCEEDED(hr)) return true;
  ReportComFailure(call_text, hr);
  return false;
}

bool CheckComResult(const wchar_t* call_text, HRESULT hr, std::source_location where) {
  TraceComCall(call_text, where);
  return CheckReturned(call_text, hr);
}

void ReportComFailure(const wchar_t* call_text, HRESULT hr) {
  ScopeTrace::Print(L"\nERROR: COM call %ls failed.", call_text);
  ScopeTrace::Print(L"- Returned HRESULT = 0x%08lx", AsUnsigned(hr));
  ReportFailure(FailedStep(call_text), hr);
  if (const wchar_t* special = FindCodeText(kSpecialMessages, hr)) {
    CurrentEngineFront().ShowMessageBox(special, MB_OK);
    return;
  }
  const std::wstring text = HResultName(hr);
  ScopeTrace::Print(L"- Error text: %ls", text.c_str());
  CurrentEngineFront().ShowMessageBox(text, MB_OK);
}

void ReportWin32Failure(const wchar_t* call_text, DWORD last_error,
                        const std::source_location& where) {
  ScopeTrace::PrintAt(where.file_name(), static_cast<int>(where.line()),
                      ScopeTrace::CurrentFunction(), L"Executing Win32 call '%ls'", call_text);
  if (last_error == 0) return;
  const auto signed_error = static_cast<std::int32_t>(last_error);
  const HRESULT hr = signed_error > 0 ? static_cast<HRESULT>(0x80070000u | (last_error & 0xFFFFu))
                                      : static_cast<HRESULT>(last_error);
  ScopeTrace::Print(L"\nERROR: Win32 call %ls failed.", call_text);
  ScopeTrace::Print(L"- GetLastError() == %ld", static_cast<long>(signed_error));
  ScopeTrace::Print(L"- Error text: %ls", HResultName(hr).c_str());
  PrintRerunAdvice();
  ReportFailure(CalledName(call_text), hr);
  throw HResultError(hr);
}

}  // namespace vosk::client
