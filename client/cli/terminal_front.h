// The engine's front on a terminal: each message box's text goes to
// standard error as it is shown (and is kept, so the command can say why it
// failed); each shadow copy notice is copied into a record the command
// prints. Threading: vvss runs its engine on the main thread only.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "client/engine/engine_front.h"

namespace vosk::cli {

// What vvss keeps of a shadow copy notice.
struct ShadowCopyRecord {
  VSS_ID id;
  VSS_ID set_id;
  std::wstring volume;
  std::wstring exposed_name;
  VSS_ID provider_id;
  LONG attributes;
  VSS_TIMESTAMP created;
};

class TerminalFront final : public client::EngineFront {
 public:
  TerminalFront();
  ~TerminalFront() override;
  TerminalFront(const TerminalFront&) = delete;
  TerminalFront& operator=(const TerminalFront&) = delete;

  int ShowMessageBox(const std::wstring& text, UINT type) override;
  void OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) override;

  // The notices received since the last call, in order.
  std::vector<ShadowCopyRecord> TakeNotices();
  int boxes_shown() const { return boxes_shown_; }

 private:
  std::vector<ShadowCopyRecord> notices_;
  int boxes_shown_ = 0;
};

// Writes wide text to a standard stream as UTF-8.
void WriteText(std::FILE* stream, std::wstring_view text);

}  // namespace vosk::cli
