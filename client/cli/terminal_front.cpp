/*
 * Carries the engine's callbacks to the terminal: message box texts become error lines, snapshot
 * properties become records, and failures are kept until the command takes them. OnFailure decides
 * whether the next box is shown, because the engine reports a failure before it shows that
 * failure's box.
 */
#include "client/cli/terminal_front.h"

#include <cstdio>
#include <utility>

#include "base/utf16.h"
#include "client/cli/failure_line.h"

namespace vosk::cli {

TerminalFront::TerminalFront() { client::SetEngineFront(this); }

TerminalFront::~TerminalFront() { client::SetEngineFront(nullptr); }

int TerminalFront::ShowMessageBox(const std::wstring& text, UINT /*type*/) {
  // A withheld box is dropped once and the flag is cleared, so only the box right after the
  // matching failure is suppressed. IDOK is returned either way.
  if (!quiet_ && !withhold_next_box_) WriteErrorLine(text);
  withhold_next_box_ = false;
  return IDOK;
}

void TerminalFront::OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) {
  // A null name pointer in the properties is kept as an empty string.
  notices_.push_back({prop.m_SnapshotId, prop.m_SnapshotSetId,
                      prop.m_pwszOriginalVolumeName ? prop.m_pwszOriginalVolumeName : L"",
                      prop.m_pwszExposedName ? prop.m_pwszExposedName : L"", prop.m_ProviderId,
                      prop.m_lSnapshotAttributes, prop.m_tsCreationTimestamp});
}

void TerminalFront::OnFailure(const client::EngineFailure& failure) {
  failure_ = failure;
  withhold_next_box_ = withheld_code_ == failure.code;
}

std::vector<ShadowCopyRecord> TerminalFront::TakeNotices() { return std::exchange(notices_, {}); }

std::optional<client::EngineFailure> TerminalFront::TakeFailure() {
  return std::exchange(failure_, std::nullopt);
}

void WriteText(std::FILE* stream, std::wstring_view text) {
  const std::string bytes = ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void WriteErrorLine(std::wstring_view text) {
  WriteText(stderr, L"vvss: " + OneLine(text) + L"\n");
}

}  // namespace vosk::cli
