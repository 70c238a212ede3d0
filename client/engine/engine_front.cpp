/*
 * Keeps the process's one front in an atomic pointer. When none is installed, CurrentEngineFront
 * gives a fallback that writes box texts to standard error, answers IDOK, and drops notices and
 * failures.
 */
#include "client/engine/engine_front.h"

#include <atomic>
#include <cstdio>

namespace vosk::client {
namespace {

class StandardErrorFront final : public EngineFront {
 public:
  int ShowMessageBox(const std::wstring& text, UINT /*type*/) override {
    std::fprintf(stderr, "%ls", text.c_str());
    return IDOK;
  }
  void OnSnapshotProperties(const VSS_SNAPSHOT_PROP& /*prop*/) override {}
  void OnFailure(const EngineFailure& /*failure*/) override {}
};

StandardErrorFront fallback;
std::atomic<EngineFront*> installed{nullptr};

}  // namespace

void SetEngineFront(EngineFront* front) { installed.store(front); }

EngineFront& CurrentEngineFront() {
  EngineFront* front = installed.load();
  return front != nullptr ? *front : fallback;
}

}  // namespace vosk::client
