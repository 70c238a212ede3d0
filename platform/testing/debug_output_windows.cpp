// The debugger output on Windows, taken in the process: OutputDebugStringW
// raises DBG_PRINTEXCEPTION_WIDE_C with the text as given (Windows 10,
// version 1709 and later) and, when no one continues that, or on older
// systems, DBG_PRINTEXCEPTION_C with the text in the ANSI code page. A
// vectored handler continues either one, which is how a debugger takes the
// text, and keeps it; nothing then reaches a debugger or the system-wide
// monitor. GoogleTest writes each failure it reports to the debugger output
// too; those lines are left out, so that a failure does not spill into the
// next check's text. The handler runs on the thread that writes; a mutex
// guards the kept text.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "testing/debug_output.h"
#include "vosk_platform.h"

#ifndef DBG_PRINTEXCEPTION_WIDE_C
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

namespace vosk {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::wstring& Kept() {
  static std::wstring kept;
  return kept;
}

// True on the thread while GoogleTest's printer reports a failure.
thread_local bool reporting = false;

// GoogleTest's result printer, every event passed on, with the reports of
// failures marked as such.
class ReportMarkingPrinter final : public ::testing::TestEventListener {
 public:
  explicit ReportMarkingPrinter(::testing::TestEventListener* printer) : printer_(printer) {}

  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    reporting = true;
    printer_->OnTestPartResult(result);
    reporting = false;
  }
  void OnTestProgramStart(const ::testing::UnitTest& test) override {
    printer_->OnTestProgramStart(test);
  }
  void OnTestIterationStart(const ::testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationStart(test, iteration);
  }
  void OnEnvironmentsSetUpStart(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsSetUpStart(test);
  }
  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsSetUpEnd(test);
  }
  void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
    printer_->OnTestSuiteStart(suite);
  }
  void OnTestCaseStart(const ::testing::TestCase& suite) override {
    printer_->OnTestCaseStart(suite);
  }
  // Each test starts with no output, as a fresh state root gives it on
  // Linux: what an earlier test left behind is not its own.
  void OnTestStart(const ::testing::TestInfo& info) override {
    {
      const std::lock_guard lock(Mutex());
      Kept().clear();
    }
    printer_->OnTestStart(info);
  }
  void OnTestDisabled(const ::testing::TestInfo& info) override { printer_->OnTestDisabled(info); }
  void OnTestEnd(const ::testing::TestInfo& info) override { printer_->OnTestEnd(info); }
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    printer_->OnTestSuiteEnd(suite);
  }
  void OnTestCaseEnd(const ::testing::TestCase& suite) override { printer_->OnTestCaseEnd(suite); }
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownStart(test);
  }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& test) override {
    printer_->OnEnvironmentsTearDownEnd(test);
  }
  void OnTestIterationEnd(const ::testing::UnitTest& test, int iteration) override {
    printer_->OnTestIterationEnd(test, iteration);
  }
  void OnTestProgramEnd(const ::testing::UnitTest& test) override {
    printer_->OnTestProgramEnd(test);
  }

 private:
  std::unique_ptr<::testing::TestEventListener> printer_;
};

// The text before its first zero, within the `length` characters given.
template <typename Char>
std::basic_string_view<Char> UpToZero(const Char* text, std::size_t length) {
  const std::basic_string_view<Char> whole(text, length);
  return whole.substr(0, whole.find(Char{}));
}

// ExceptionInformation: [0] the length with the terminating zero, [1] the
// text; the wide form adds [2] and [3], the ANSI form's length and text.
LONG CALLBACK TakePrintException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (record.NumberParameters < 2 || record.ExceptionInformation[1] == 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (reporting) return EXCEPTION_CONTINUE_SEARCH;
  // The text is read within the length the record gives, zero included.
  const std::size_t length = record.ExceptionInformation[0];
  std::wstring text;
  if (record.ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_WIDE_C)) {
    text = UpToZero(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1]), length);
  } else if (record.ExceptionCode == static_cast<DWORD>(DBG_PRINTEXCEPTION_C)) {
    const std::string_view ansi =
        UpToZero(reinterpret_cast<const char*>(record.ExceptionInformation[1]), length);
    const int bytes = static_cast<int>(ansi.size());
    const int size = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
    if (size > 0) {
      text.resize(static_cast<std::size_t>(size));
      ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, text.data(), size);
    }
  } else {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  if (text.empty() || text.back() != L'\n') text += L'\n';
  const std::lock_guard lock(Mutex());
  Kept() += text;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler first in the chain, for the whole life of the program, and
// the printer marked; GoogleTest makes its printer before main, when its
// instance is first asked for.
PVOID Install() {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  if (::testing::TestEventListener* printer = listeners.default_result_printer()) {
    listeners.Append(new ReportMarkingPrinter(listeners.Release(printer)));
  }
  return ::AddVectoredExceptionHandler(1, TakePrintException);
}

const PVOID handler = Install();

}  // namespace

std::wstring TakeCapturedDebugOutput() {
  (void)handler;
  const std::lock_guard lock(Mutex());
  return std::exchange(Kept(), std::wstring());
}

}  // namespace vosk
