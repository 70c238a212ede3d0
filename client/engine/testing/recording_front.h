// For the engine's tests: a front that records every box, every shadow
// copy notice and every failure, and answers each box with OK, the debugger output read back
// (platform/testing), and the HRESULT an action raises.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "client/engine/engine_front.h"
#include "client/engine/hresult_error.h"
#include "testing/debug_output.h"

namespace vosk::client {

struct RecordedBox {
  std::wstring text;
  UINT type;
};

// The parts of a notice the tests look at, copied during the call.
struct RecordedNotice {
  VSS_ID id;
  VSS_ID set_id;
  std::wstring original_volume;
  std::wstring exposed_name;
};

class RecordingFront final : public EngineFront {
 public:
  RecordingFront() { SetEngineFront(this); }
  ~RecordingFront() override { SetEngineFront(nullptr); }

  int ShowMessageBox(const std::wstring& text, UINT type) override {
    const std::lock_guard lock(mutex_);
    boxes.push_back({text, type});
    return IDOK;
  }
  void OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) override {
    const std::lock_guard lock(mutex_);
    notices.push_back({prop.m_SnapshotId, prop.m_SnapshotSetId,
                       prop.m_pwszOriginalVolumeName ? prop.m_pwszOriginalVolumeName : L"",
                       prop.m_pwszExposedName ? prop.m_pwszExposedName : L""});
  }

  void OnFailure(const EngineFailure& failure) override {
    const std::lock_guard lock(mutex_);
    failures.push_back(failure);
  }

  std::vector<std::wstring> BoxTexts() const {
    std::vector<std::wstring> texts;
    for (const RecordedBox& box : boxes) texts.push_back(box.text);
    return texts;
  }

  std::vector<RecordedBox> boxes;
  std::vector<RecordedNotice> notices;
  std::vector<EngineFailure> failures;

 private:
  std::mutex mutex_;
};

// Everything written to the debugger output since the last call, so that
// each case reads only its own lines.
inline std::wstring TakeDebugOutput() { return TakeCapturedDebugOutput(); }

// The HRESULT `action` raises, 0 when it raises nothing.
template <typename Action>
std::uint32_t Raised(Action&& action) {
  try {
    action();
  } catch (const HResultError& error) {
    return static_cast<std::uint32_t>(error.hr());
  }
  return 0;
}

}  // namespace vosk::client
