// What a failed operation's box says for each kind of error it may throw:
// nothing thrown may end a worker before it says it is done.
#include "client/ui/raised_error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "ui/scripted_application.h"

namespace vosk::client {
namespace {

TEST(RunShowingFailures, EveryErrorBecomesTheBoxOfAFailedOperation) {
  const struct {
    const char* row;
    std::function<void()> body;
    const wchar_t* box;  // nullptr: none
  } rows[] = {
      {"nothing thrown", [] {}, nullptr},
      {"an engine's error", [] { throw HResultError(HRESULT_FROM_WIN32(ERROR_NOT_READY)); },
       L"The operation failed: 0x80070015 (The device is not ready.)"},
      {"memory run out", [] { throw std::bad_alloc(); },
       L"The operation failed: 0x8007000E (E_OUTOFMEMORY)"},
      {"another error", [] { throw std::runtime_error("the host state is damaged"); },
       L"The operation failed: the host state is damaged"},
      {"not even an error", [] { throw 42; }, L"The operation failed: an unexpected error"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    ui::ScriptedApplication ui;
    EXPECT_EQ(RunShowingFailures(ui, r.body), r.box == nullptr);
    const auto boxes = ui.Boxes();
    if (r.box == nullptr) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, r.box);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
}

}  // namespace
}  // namespace vosk::client
