// The diagnostic layer through the real debugger output: the tracer's
// lines, the guarded calls with their boxes, and the texts of codes and
// writer states.
#include "client/engine/check.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "client/engine/hresult_error.h"
#include "client/engine/hresult_name.h"
#include "client/engine/testing/recording_front.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"
#include "testing/scoped_state_root.h"
#include "testing/wine.h"

namespace vosk::client {
namespace {

// Rows that expect a text of the system's message table as Windows words
// it (the COM error codes and system error codes pages of the platform's
// documentation) are left out under Wine, whose table words them its own
// way: "Call failed." for E_FAIL, "Access denied." for error 5, and no text
// for the VSS codes.
constexpr char kWineMessageTexts[] =
    "Wine's system message table words these texts differently from Windows; rows: ";

// Each test gets its own ScopedStateRoot and a RecordingFront, and reads back from front_ the
// boxes and failures that the guarded calls produced.
class DiagnosticsTest : public ::testing::Test {
 protected:
  // traceEnabled is global, so resetting it here keeps a test that turned tracing on from adding
  // scope prefixes to the next test's output.
  void TearDown() override { traceEnabled = false; }

  // True when the row of `code` cannot run here; it is then named in the
  // test's skip.
  bool SkipSystemText(bool system_text, std::uint32_t code) {
    // Only a row that expects a system message text is skipped, and only under Wine; its code is
    // written in hex into wine_rows_ (e.g. "0x80004005 ") so the skip can name it.
    if (!system_text || !RunningUnderWine()) return false;
    wine_rows_ << std::hex << "0x" << code << " ";
    return true;
  }
  void SkipIfRowsLeftOut() {
    // Called after a test's loop, so every row that can run here has already run before the test
    // is marked skipped.
    if (!wine_rows_.str().empty()) GTEST_SKIP() << kWineMessageTexts << wine_rows_.str();
  }

  std::ostringstream wine_rows_;

  ScopedStateRoot root_;
  RecordingFront front_;
};

// The rows show how a location is printed: a backslash path is cut to its file name, a
// forward-slash path is kept whole, and the line is right-aligned to four places ("  45", "   7"),
// with 12345 printed in full.
TEST_F(DiagnosticsTest, ScopeLinesNameTheOperationFileAndLine) {
  const struct {
    const char* file;
    int line;
    const wchar_t* shown;
  } cases[] = {
      {".\\vssclient.cpp", 45, L"vssclient.cpp:  45"},
      {"C:\\src\\client\\engine\\query.cpp", 7, L"query.cpp:   7"},
      {"plain.cpp", 12345, L"plain.cpp:12345"},
      {"/src/client/engine/delete.cpp", 1000, L"/src/client/engine/delete.cpp:1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    traceEnabled = true;
    {
      // Inside the scope the current function is the traced name; after the scope closes it is
      // empty again.
      const ScopeTrace trace(c.file, c.line, L"VssClient::Initialize");
      EXPECT_EQ(ScopeTrace::CurrentFunction(), L"VssClient::Initialize");
    }
    EXPECT_EQ(ScopeTrace::CurrentFunction(), L"");
    const std::wstring at = std::wstring(L"[VssClient::Initialize @ ") + c.shown + L"] ";
    EXPECT_EQ(TakeDebugOutput(),
              at + L"ENTER VssClient::Initialize\n" + at + L"EXIT VssClient::Initialize\n");

    // With tracing off, neither the ENTER and EXIT lines nor PrintAt write anything.
    traceEnabled = false;
    { const ScopeTrace trace(c.file, c.line, L"VssClient::Initialize"); }
    ScopeTrace::PrintAt(c.file, c.line, L"VssClient::Initialize", L"hidden");
    EXPECT_EQ(TakeDebugOutput(), L"");
  }
}

// 5000 characters come out as the first 4095 plus the newline: the line is cut, and it still ends
// with its newline.
TEST_F(DiagnosticsTest, LinesAreCutAtTheBufferNotDropped) {
  const std::wstring long_text(5000, L'x');
  ScopeTrace::Print(L"%ls", long_text.c_str());
  EXPECT_EQ(TakeDebugOutput(), long_text.substr(0, 4095) + L"\n");

  traceEnabled = true;
  // With a prefix, the prefix counts toward the 4095 characters, so less of the text survives.
  ScopeTrace::PrintAt("a.cpp", 1, L"Op", L"%ls", long_text.c_str());
  const std::wstring prefix = L"[Op @ a.cpp:   1] ";
  EXPECT_EQ(TakeDebugOutput(), (prefix + long_text).substr(0, 4095) + L"\n");
}

// The formatter refuses no format: the platform's C runtime prints what it
// does not know.
TEST_F(DiagnosticsTest, AFormatTheFormatterDoesNotKnowIsWrittenAsTheRuntimePrintsIt) {
  // "abc%" prints "abc" and "%Hx" prints "Hx"; each Print still ends its line.
  ScopeTrace::Print(L"abc%");
  ScopeTrace::Print(L"%Hx");
  EXPECT_EQ(TakeDebugOutput(), L"abc\nHx\n");
}

// The lines and box of one guarded COM call failing with `hr`, with
// tracing off.
TEST_F(DiagnosticsTest, GuardedComCallsShowSpecialTextsOrTheCodesText) {
  // Four success rows print only the Returned line. Rows with special texts print no Error text
  // line. The others print the code's name, the system text or "<Unknown error code>" both in the
  // box and on the line.
  const struct {
    std::uint32_t hr;
    std::optional<std::wstring> box;  // none: success
    const wchar_t* error_text;        // the "- Error text" line's text, or none
    bool system_text = false;         // the box and line hold the system's text
  } cases[] = {
      {0x00000000, std::nullopt, nullptr},
      {0x00000001, std::nullopt, nullptr},
      {0x0004230B, std::nullopt, nullptr},
      {0x00042321, std::nullopt, nullptr},
      {0x8007000E, L"VReplica task can not be performed due to internal errors.\n", nullptr},
      {0x80042317,
       L"The volume has been added to the maximum space or number of shadow copy sets.\n", nullptr},
      {0x80042316,
       L"Only one shadow copy creation operation can be in progress at one time. Wait to try "
       L"again.\n",
       nullptr},
      {0x80042308, L"The specified shadow copy does not exist or is not exposed.\n", nullptr},
      {0x80042306, L"VSS_E_PROVIDER_VETO", L"VSS_E_PROVIDER_VETO"},
      {0x80004005, L"Unspecified error\r\n", L"Unspecified error\r\n", true},
      {0x8004FFFF, L"<Unknown error code>", L"<Unknown error code>"},
  };
  for (const auto& c : cases) {
    // A skipped row is not run at all, so its box and lines are not expected.
    if (SkipSystemText(c.system_text, c.hr)) continue;
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    front_.boxes.clear();
    front_.failures.clear();
    // The table holds the codes as unsigned values, so 0x8... literals fit; the cast gives the
    // negative HRESULT that counts as failure.
    const auto hr = static_cast<HRESULT>(c.hr);
    // The lambda stands for the VSS call and just answers the row's code, so CheckCom traces and
    // reports exactly that code.
    const bool passed = CheckCom(L"\"m_pVssObject->SetContext(dwContext)\"", [&] { return hr; });
    EXPECT_EQ(passed, !c.box.has_value());

    wchar_t returned[64];
    // The Returned line always comes first, and it is repeated inside the error block after the
    // ERROR line.
    std::swprintf(returned, 64, L"- Returned HRESULT = 0x%08x", c.hr);
    std::wstring expected = std::wstring(returned) + L"\n";
    if (c.box) {
      expected += L"\nERROR: COM call \"m_pVssObject->SetContext(dwContext)\" failed.\n";
      expected += std::wstring(returned) + L"\n";
      if (c.error_text) {
        const std::wstring line = std::wstring(L"- Error text: ") + c.error_text;
        // System texts already end in "\r\n", so no second newline is added; other texts get one.
        expected += line.ends_with(L"\n") ? line : line + L"\n";
      }
      ASSERT_EQ(front_.boxes.size(), 1u);
      EXPECT_EQ(front_.boxes[0].text, *c.box);
      EXPECT_EQ(front_.boxes[0].type, MB_OK);
      ASSERT_EQ(front_.failures.size(), 1u) << "the failure, named by the call";
      // The failure's step is the method name taken from the call text, not the whole call text.
      EXPECT_EQ(front_.failures[0].step, L"SetContext");
      EXPECT_EQ(front_.failures[0].code, hr);
    } else {
      EXPECT_TRUE(front_.boxes.empty());
      EXPECT_TRUE(front_.failures.empty());
    }
    EXPECT_EQ(TakeDebugOutput(), expected);
  }
  SkipIfRowsLeftOut();
}

TEST_F(DiagnosticsTest, TracingAddsTheExecutingLineAtTheCallSite) {
  traceEnabled = true;
  const ScopeTrace trace("x.cpp", 1, L"VssClient::DeleteSnapshot");
  // Drops the ENTER line, so only the guarded call's lines are compared.
  TakeDebugOutput();
  // The call below is on the next line, and where defaults to the caller's location, so the
  // Executing line must show that line number.
  const int line = __LINE__ + 1;
  // S_FALSE is success, so the call answers true and prints only the Executing and Returned lines.
  EXPECT_TRUE(CheckCom(L"L\"CreateFile\"", [] { return S_FALSE; }));
  wchar_t expected[256];
  std::swprintf(expected, 256,
                L"[VssClient::DeleteSnapshot @ check_test.cpp:%4d] Executing COM call "
                L"'L\"CreateFile\"'\n- Returned HRESULT = 0x00000001\n",
                line);
  EXPECT_EQ(TakeDebugOutput(), expected);
}

TEST_F(DiagnosticsTest, GuardedWin32CallsRaiseTheLastErrorAsAnHResult) {
  // A last error of 0 passes silently. Error 5 is raised as 0x80070005. A last error that is
  // already an HRESULT is raised unchanged, and GetLastError prints it as signed decimal
  // (-2147024809).
  const struct {
    DWORD last_error;
    std::uint32_t hr;  // 0: passes
    const wchar_t* lines;
    bool system_text = false;  // the lines hold the system's text
  } cases[] = {
      {0, 0, L""},
      {5, 0x80070005,
       L"\nERROR: Win32 call L\"CreateFile\" failed.\n- GetLastError() == 5\n"
       L"- Error text: Access is denied.\r\n",
       true},
      {0x80070057, 0x80070057,
       L"\nERROR: Win32 call L\"CreateFile\" failed.\n- GetLastError() == -2147024809\n"
       L"- Error text: The parameter is incorrect.\r\n",
       true},
  };
  for (const auto& c : cases) {
    if (SkipSystemText(c.system_text, c.last_error)) continue;
    SCOPED_TRACE(c.last_error);
    front_.failures.clear();
    // Stays 0 when nothing is raised, which matches the passing row's hr of 0.
    std::uint32_t raised = 0;
    try {
      // The lambda sets the row's last error just before reporting failure, so CheckWin32 reads
      // exactly that error.
      CheckWin32(L"L\"CreateFile\"", [&] {
        SetLastError(c.last_error);
        return false;
      });
    } catch (const HResultError& error) {
      raised = static_cast<std::uint32_t>(error.hr());
    }
    EXPECT_EQ(raised, c.hr);
    const std::wstring output = TakeDebugOutput();
    // The expected lines are a prefix because the rerun advice follows them; the next check
    // requires that extra text exactly when the call failed.
    EXPECT_TRUE(output.starts_with(c.lines)) << output;
    EXPECT_EQ(output.size() > std::wcslen(c.lines), c.hr != 0) << "the advice line";
    EXPECT_TRUE(front_.boxes.empty());
    if (c.hr != 0) {
      ASSERT_EQ(front_.failures.size(), 1u);
      // Both the leading L and the quotation marks are stripped from the call text to give the
      // step.
      EXPECT_EQ(front_.failures[0].step, L"CreateFile");
      EXPECT_EQ(static_cast<std::uint32_t>(front_.failures[0].code), c.hr);
    } else {
      EXPECT_TRUE(front_.failures.empty());
    }
  }
  bool called = false;
  // On success CheckWin32 returns before reading the last error; this only proves the call ran and
  // that nothing was raised.
  CheckWin32(L"\"GetVolumePathNameW()\"", [&] { return called = true; });
  EXPECT_TRUE(called);
  SkipIfRowsLeftOut();
}

// HResultName looks up the table first, then the system text, else gives "<Unknown error code>".
// starts_with allows for text after the expected start, such as the VSS row's text.
TEST_F(DiagnosticsTest, CodesAreNamedFromTheTableElseBySystemText) {
  const struct {
    std::uint32_t hr;
    const wchar_t* text;
    bool system_text = false;
  } cases[] = {
      {0x00000000, L"S_OK"},
      {0x0004230A, L"VSS_S_ASYNC_FINISHED"},
      {0x8000FFFF, L"E_UNEXPECTED"},
      {0x8004231B, L"VSS_E_UNSUPPORTED_CONTEXT"},
      {0x80042320, L"VSS_E_NO_SNAPSHOTS_IMPORTED"},
      // Inside the VSS range but not in the table: the system's text.
      {0x80042302, L"A Volume Shadow Copy Service component encountered an unexpected error. ",
       true},
      {0x80070002, L"The system cannot find the file specified.\r\n", true},
      {0x8004FFFF, L"<Unknown error code>"},
  };
  for (const auto& c : cases) {
    if (SkipSystemText(c.system_text, c.hr)) continue;
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    EXPECT_TRUE(HResultName(static_cast<HRESULT>(c.hr)).starts_with(c.text));
  }
  SkipIfRowsLeftOut();
}

// States 1 through 14 have names, while 0 and 15 give "Undefined" and also print "Unknown
// constant: N".
TEST_F(DiagnosticsTest, WriterStatesHaveTheirNames) {
  const struct {
    int status;
    const wchar_t* name;
  } cases[] = {
      {1, L"VSS_WS_STABLE"},
      {5, L"VSS_WS_WAITING_FOR_BACKUP_COMPLETE"},
      {9, L"VSS_WS_FAILED_AT_FREEZE"},
      {14, L"VSS_WS_FAILED_AT_POST_RESTORE"},
      {0, L"Undefined"},
      {15, L"Undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(VssClient::GetStringFromWriterStatus(static_cast<VSS_WRITER_STATE>(c.status)),
              c.name);
    const bool known = std::wstring(c.name) != L"Undefined";
    EXPECT_EQ(TakeDebugOutput(),
              known ? L"" : L"Unknown constant: " + std::to_wstring(c.status) + L"\n");
  }
}

}  // namespace
}  // namespace vosk::client
