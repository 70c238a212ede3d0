#include "client/cli/terminal_front.h"

#include <cstdio>
#include <utility>

#include "base/utf16.h"

namespace vosk::cli {

TerminalFront::TerminalFront() { client::SetEngineFront(this); }

TerminalFront::~TerminalFront() { client::SetEngineFront(nullptr); }

int TerminalFront::ShowMessageBox(const std::wstring& text, UINT /*type*/) {
  ++boxes_shown_;
  std::wstring line = L"vvss: " + text;
  if (line.empty() || line.back() != L'\n') line += L'\n';
  WriteText(stderr, line);
  return IDOK;
}

void TerminalFront::OnSnapshotProperties(const VSS_SNAPSHOT_PROP& prop) {
  notices_.push_back({prop.m_SnapshotId, prop.m_SnapshotSetId,
                      prop.m_pwszOriginalVolumeName ? prop.m_pwszOriginalVolumeName : L"",
                      prop.m_pwszExposedName ? prop.m_pwszExposedName : L"", prop.m_ProviderId,
                      prop.m_lSnapshotAttributes, prop.m_tsCreationTimestamp});
}

std::vector<ShadowCopyRecord> TerminalFront::TakeNotices() { return std::exchange(notices_, {}); }

void WriteText(std::FILE* stream, std::wstring_view text) {
  const std::string bytes = ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace vosk::cli
