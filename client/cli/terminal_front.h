// The engine's front on a terminal: each message box's text goes to
// standard error as it is shown, as one line; each shadow copy notice is
// copied into a record the command prints; the last failure is kept, so
// the command can say which step failed. Threading: vvss runs its engine on
// the main thread only.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/cli/progress_line.h"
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
  void OnFailure(const client::EngineFailure& failure) override;
  void OnWaiting(const std::wstring& step) override { progress_.Start(step); }
  void OnWaitOver() override { progress_.Stop(); }

  // While set, the box of a failure with `code` is not shown: the command
  // deals with that failure itself (it waits and tries again).
  void WithholdBoxOf(std::optional<HRESULT> code) { withheld_code_ = code; }

  // The notices received since the last call, in order.
  std::vector<ShadowCopyRecord> TakeNotices();
  // The last failure since the last call, if any.
  std::optional<client::EngineFailure> TakeFailure();
  bool HasFailure() const { return failure_.has_value(); }

  // While one lives, boxes are not shown: for look-ups whose failures are
  // not the command's.
  class Quiet {
   public:
    explicit Quiet(TerminalFront& front) : front_(front) { front_.quiet_ = true; }
    ~Quiet() { front_.quiet_ = false; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

   private:
    TerminalFront& front_;
  };

 private:
  std::vector<ShadowCopyRecord> notices_;
  std::optional<client::EngineFailure> failure_;
  bool quiet_ = false;
  std::optional<HRESULT> withheld_code_;
  bool withhold_next_box_ = false;
  ProgressLine progress_;
};

// Writes wide text to a standard stream as UTF-8.
void WriteText(std::FILE* stream, std::wstring_view text);

// Writes "vvss: " and `text` to standard error as one line: the line ends
// of a system's message text are not the terminal's.
void WriteErrorLine(std::wstring_view text);

}  // namespace vosk::cli
