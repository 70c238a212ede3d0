// The guarded calls: every VSS and COM call of the client goes through
// CheckCom, every Win32 call that reports failure by its result through
// CheckWin32.
//
// A call text is the call as the trace shows it, quotation marks included:
// L"\"m_pVssObject->SetContext(dwContext)\"", or with a leading L for the
// wide-literal form (L"L\"CreateFile\"").
//
// CheckCom: a failure (negative HRESULT) is traced, shown in a message box
// (a special text for four codes, else the code's name or system text) and
// answered false; the operation then returns false and undoes nothing.
// S_FALSE and the VSS_S_ codes are success.
// CheckWin32: a failure with a last error is traced and raised as an
// HResultError; no box. A failure whose last error is 0 passes.
//
// Threading: any thread; the box is shown by the calling thread.
#pragma once

#include <source_location>

#include "client/engine/trace.h"
#include "vosk_platform.h"

namespace vosk::client {

// The trace's advice after a failure, as its own line.
void PrintRerunAdvice();

// Hands a failure to the engine front.
void ReportFailure(const std::wstring& step, HRESULT code, const std::wstring& detail = {});

// The operation that called the current one, without the engine's class
// name: the step a helper such as the asynchronous wait works for.
std::wstring CallingStep();

// The trace and report of a COM call already made: the "Executing" line,
// the returned HRESULT and, on failure, the report and its box. True for
// success.
[[nodiscard]] bool CheckComResult(const wchar_t* call_text, HRESULT hr,
                                  std::source_location where = std::source_location::current());

// Shows the box for a failed call: a special text for the four codes that
// have one, else the code's name or system text (also printed). Prints the
// two error lines first.
void ReportComFailure(const wchar_t* call_text, HRESULT hr);

template <typename Call>
[[nodiscard]] bool CheckCom(const wchar_t* call_text, Call&& call,
                            std::source_location where = std::source_location::current());

// Runs `call`, which answers whether the Win32 call succeeded.
template <typename Call>
void CheckWin32(const wchar_t* call_text, Call&& call,
                std::source_location where = std::source_location::current());

// Out of line parts of the templates.
void TraceComCall(const wchar_t* call_text, const std::source_location& where);
[[nodiscard]] bool CheckReturned(const wchar_t* call_text, HRESULT hr);
void ReportWin32Failure(const wchar_t* call_text, DWORD last_error,
                        const std::source_location& where);

template <typename Call>
bool CheckCom(const wchar_t* call_text, Call&& call, std::source_location where) {
  TraceComCall(call_text, where);
  const HRESULT hr = call();
  return CheckReturned(call_text, hr);
}

template <typename Call>
void CheckWin32(const wchar_t* call_text, Call&& call, std::source_location where) {
  if (call()) return;
  // Read before any line is written: writing may change it.
  const DWORD last_error = GetLastError();
  ReportWin32Failure(call_text, last_error, where);
}

}  // namespace vosk::client
