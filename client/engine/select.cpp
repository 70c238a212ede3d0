// The component selection told to VSS: the decisions (selection.h) made on
// the gathered writer records, their lines written to the trace inside
// each pass's operation and the chosen components added with
// AddComponent, in the order the passes made them. Runs on the engine's
// one thread.
#include "client/engine/check.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/hresult_error.h"
#include "client/engine/selection.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

// Ends the selection for an inclusion it cannot honour, saying which.
[[noreturn]] void RefuseInclusion(const std::wstring& detail) {
  // The failure is reported before the throw, so the operator sees the detail and the caller's
  // operation fails with E_INVALIDARG.
  ReportFailure(L"SelectComponentsForBackup", E_INVALIDARG, detail);
  throw HResultError(E_INVALIDARG);
}

}  // namespace

void VssClient::SelectComponentsForBackup(
    const std::vector<std::wstring>& shadowSourceVolumes,
    const std::vector<std::wstring>& excludedWriterAndComponentList,
    const std::vector<std::wstring>& includedWriterAndComponentList) {
  VOSK_SCOPE_TRACE(L"VssClient::SelectComponentsForBackup");

  // SelectComponents decides on the gathered m_writers. Its writers replace m_writers before any
  // line is written, because kAdd lines index into them.
  Selection selection =
      SelectComponents(m_writers, shadowSourceVolumes, excludedWriterAndComponentList,
                       includedWriterAndComponentList);
  m_writers = std::move(selection.writers);
  for (const SelectionPass& pass : selection.passes) {
    // The last pass is found by address. Only that pass receives the refusal, so it is raised
    // after all earlier passes and inside the last pass's trace scope.
    const bool last = &pass == &selection.passes.back();
    // A pass with no operation name writes its lines in the current scope, without a scope of its
    // own.
    const bool written = pass.operation.empty()
                             ? WriteSelectionLines(pass.lines)
                             : WriteSelectionPass(pass, last ? selection.refusal : std::nullopt);
    // A failed AddComponent, already reported by CheckCom, stops the later passes, and this method
    // then returns normally.
    if (!written) return;
  }
}

bool VssClient::WriteSelectionPass(const SelectionPass& pass,
                                   const std::optional<std::wstring>& refusal) {
  // The trace scope is named after the pass, so its lines and any refusal nest under it.
  VOSK_SCOPE_TRACE(pass.operation);
  if (!WriteSelectionLines(pass.lines)) return false;
  // RefuseInclusion always throws, so a refused pass never returns true.
  if (refusal) RefuseInclusion(*refusal);
  return true;
}

bool VssClient::WriteSelectionLines(const std::vector<SelectionLine>& lines) {
  for (const SelectionLine& line : lines) {
    switch (line.kind) {
      case SelectionLine::Kind::kLocated:
        VOSK_TRACE_AT(L"%ls", line.text.c_str());
        break;
      case SelectionLine::Kind::kPrint:
        // A line that carries a volume shows it by display name, between its text and its tail.
        if (line.volume.empty()) {
          ScopeTrace::Print(L"%ls", line.text.c_str());
        } else {
          ScopeTrace::Print(L"%ls%ls%ls", line.text.c_str(),
                            GetDisplayNameForVolume(line.volume).c_str(), line.tail.c_str());
        }
        break;
      case SelectionLine::Kind::kAdd: {
        ScopeTrace::Print(L"%ls", line.text.c_str());
        // line.writer and line.component are indices into m_writers and into that writer's
        // components.
        const VssWriter& writer = m_writers[line.writer];
        const VssComponent& component = writer.components[line.component];
        if (!CheckCom(L"\"m_pVssObject->AddComponent( WString2Guid(writer.instanceId), "
                      L"WString2Guid(writer.id), component.type, component.logicalPath.c_str(), "
                      L"component.name.c_str())\"",
                      [&] {
                        // Both ids are parsed from their braced texts at each add.
                        return m_pVssObject->AddComponent(
                            WString2Guid(writer.instanceId), WString2Guid(writer.id),
                            component.type, component.logicalPath.c_str(), component.name.c_str());
                      })) {
          return false;
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace vosk::client
