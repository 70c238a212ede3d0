// The engine's front while the dialog program runs: its boxes become modal
// message boxes, and each shadow copy it hands on becomes a
// WM_SNAPSHOT_PROPERTIES sent to the main dialog, which copies what it keeps
// before the send returns.
//
// Threading: any thread, as the dialog layer's boxes and sends are.
#pragma once

#include "client/engine/engine_front.h"
#include "ui/application.h"

namespace vosk::client {

class DialogEngineFront final : public EngineFront {
 public:
  explicit DialogEngineFront(ui::Application& application) : m_application(application) {}

  int ShowMessageBox(const std::wstring& text, UINT type) override;
  void OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) override;
  // The dialog's operator learns of a failure from its box and the trace.
  void OnFailure(const EngineFailure& /*failure*/) override {}

 private:
  ui::Application& m_application;
};

// Installs a front for as long as it lives, and the previous one after.
class ScopedEngineFront {
 public:
  explicit ScopedEngineFront(EngineFront& front) : m_previous(CurrentEngineFront()) {
    SetEngineFront(&front);
  }
  ~ScopedEngineFront() { SetEngineFront(&m_previous); }
  ScopedEngineFront(const ScopedEngineFront&) = delete;
  ScopedEngineFront& operator=(const ScopedEngineFront&) = delete;

 private:
  EngineFront& m_previous;
};

}  // namespace vosk::client
