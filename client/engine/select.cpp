// The component selection: which writer components take part in a backup,
// decided on the gathered writer records by a fixed series of passes, and
// told to VSS with AddComponent. Runs on the engine's one thread.
#include <algorithm>

#include "client/engine/check.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/hresult_error.h"
#include "client/engine/string_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

// The texts a writer can be named by: its name, class id and instance id.
std::vector<std::wstring> WriterNames(const VssWriter& writer) {
  return {writer.name, writer.id, writer.instanceId};
}

// The texts a component can be named by: each of its writer's names, a
// colon and the component's full path.
std::vector<std::wstring> ComponentNames(const VssWriter& writer, const VssComponent& component) {
  std::vector<std::wstring> names = WriterNames(writer);
  for (std::wstring& name : names) name += L":" + component.fullPath;
  return names;
}

bool IsNamedIn(const std::vector<std::wstring>& names, const std::vector<std::wstring>& list) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::wstring& text) { return FindStringInList(text, list); });
}

// A component that can be backed up on its own.
bool IsEligible(const VssComponent& component) {
  return !component.isExcluded && (component.isSelectable || component.isTopLevel);
}

bool HasAncestorIn(const std::vector<VssComponent>& components, const VssComponent& component,
                   bool (*qualifies)(const VssComponent&)) {
  return std::any_of(components.begin(), components.end(), [&](const VssComponent& other) {
    return qualifies(other) && other.IsAncestorOf(component);
  });
}

void PrintBackupRefusalAdvice() {
  ScopeTrace::Print(L"- Please reveiw the component/subcomponent definitions");
  ScopeTrace::Print(L"- Also, please verify list of volumes to be shadow copied.");
}

// Ends the selection for an inclusion it cannot honour, saying which.
[[noreturn]] void RefuseInclusion(const std::wstring& detail) {
  ReportFailure(L"SelectComponentsForBackup", E_INVALIDARG, detail);
  throw HResultError(E_INVALIDARG);
}

}  // namespace

void VssClient::SelectComponentsForBackup(
    const std::vector<std::wstring>& shadowSourceVolumes,
    const std::vector<std::wstring>& excludedWriterAndComponentList,
    const std::vector<std::wstring>& includedWriterAndComponentList) {
  VOSK_SCOPE_TRACE(L"VssClient::SelectComponentsForBackup");

  DiscoverDirectlyExcludedComponents(excludedWriterAndComponentList, m_writers);
  DiscoverNonShadowedExcludedComponents(shadowSourceVolumes);
  DiscoverAllExcludedComponents();
  DiscoverExcludedWriters();
  DiscoverExplicitelyIncludedComponents();

  ScopeTrace::Print(L"Verifying explicitly specified writers/components ...");
  for (const std::wstring& included : includedWriterAndComponentList) {
    if (included.find(L':') != std::wstring::npos) {
      VerifyExplicitelyIncludedComponent(included, m_writers);
    } else {
      VerifyExplicitelyIncludedWriter(included, m_writers);
    }
  }

  SelectExplicitelyIncludedComponents();
}

void VssClient::DiscoverDirectlyExcludedComponents(
    const std::vector<std::wstring>& excludedWriterAndComponentList,
    std::vector<VssWriter>& writers) {
  VOSK_SCOPE_TRACE(L"VssClient::DiscoverDirectlyExcludedComponents");

  ScopeTrace::Print(L"Discover directly excluded components ...");
  for (VssWriter& writer : writers) {
    if (IsNamedIn(WriterNames(writer), excludedWriterAndComponentList)) {
      writer.isExcluded = true;
      continue;
    }

    for (VssComponent& component : writer.components) {
      if (IsNamedIn(ComponentNames(writer, component), excludedWriterAndComponentList)) {
        ScopeTrace::Print(
            L"- Component '%ls' from writer '%ls' is explicitly excluded from backup ",
            component.fullPath.c_str(), writer.name.c_str());
        component.isExcluded = true;
      }
    }

    const bool anyLeft =
        std::any_of(writer.components.begin(), writer.components.end(),
                    [](const VssComponent& component) { return !component.isExcluded; });
    if (!anyLeft) {
      ScopeTrace::Print(
          L"- Excluding writer '%ls' since it has no selected components for restore.",
          writer.name.c_str());
      writer.isExcluded = true;
    }
  }
}

void VssClient::DiscoverNonShadowedExcludedComponents(
    const std::vector<std::wstring>& shadowSourceVolumes) {
  VOSK_SCOPE_TRACE(L"VssClient::DiscoverNonShadowedExcludedComponents");

  ScopeTrace::Print(L"Discover components that reside outside the shadow set ...");
  for (VssWriter& writer : m_writers) {
    if (writer.isExcluded) continue;
    for (VssComponent& component : writer.components) {
      if (component.isExcluded) continue;
      for (const std::wstring& volume : component.affectedVolumes) {
        if (FindStringInList(volume, shadowSourceVolumes)) continue;
        ScopeTrace::Print(
            L"- Component '%ls' from writer '%ls' is excluded from backup (it requires %ls in the "
            L"shadow set)",
            component.fullPath.c_str(), writer.name.c_str(),
            GetDisplayNameForVolume(volume).c_str());
        component.isExcluded = true;
        break;
      }
    }
  }
}

void VssClient::DiscoverAllExcludedComponents() {
  VOSK_SCOPE_TRACE(L"VssClient::DiscoverAllExcludedComponents");

  ScopeTrace::Print(L"Discover all excluded components ...");
  for (VssWriter& writer : m_writers) {
    if (writer.isExcluded) continue;
    for (VssComponent& ancestor : writer.components) {
      for (const VssComponent& descendant : writer.components) {
        if (!ancestor.IsAncestorOf(descendant) || !descendant.isExcluded) continue;
        ScopeTrace::Print(
            L"- Component '%ls' from writer '%ls' is excluded from backup (it has an excluded "
            L"descendent: '%ls')",
            ancestor.fullPath.c_str(), writer.name.c_str(), descendant.name.c_str());
        ancestor.isExcluded = true;
      }
    }
  }
}

void VssClient::DiscoverExcludedWriters() {
  VOSK_SCOPE_TRACE(L"VssClient::DiscoverExcludedWriters");

  ScopeTrace::Print(L"Discover excluded writers ...");
  for (VssWriter& writer : m_writers) {
    if (writer.isExcluded) continue;

    if (std::none_of(writer.components.begin(), writer.components.end(), IsEligible)) {
      ScopeTrace::Print(L"- The writer '%ls' is now entirely excluded from the backup:",
                        writer.name.c_str());
      ScopeTrace::Print(
          L"  (it does not contain any components that can be potentially included in the "
          L"backup)");
      writer.isExcluded = true;
      continue;
    }

    // Such a component holds the whole writer's data, which then cannot be
    // backed up consistently.
    const auto excludedTop = std::find_if(
        writer.components.begin(), writer.components.end(), [](const VssComponent& component) {
          return component.isTopLevel && !component.isSelectable && component.isExcluded;
        });
    if (excludedTop != writer.components.end()) {
      ScopeTrace::Print(L"- The writer '%ls' is now entirely excluded from the backup:",
                        writer.name.c_str());
      ScopeTrace::Print(
          L"  (the top-level non-selectable component '%ls' is an excluded component)",
          excludedTop->fullPath.c_str());
      writer.isExcluded = true;
    }
  }
}

void VssClient::DiscoverExplicitelyIncludedComponents() {
  VOSK_SCOPE_TRACE(L"VssClient::DiscoverExplicitelyIncludedComponents");

  ScopeTrace::Print(L"Discover explicitly included components ...");
  for (VssWriter& writer : m_writers) {
    if (writer.isExcluded) continue;
    // An included component brings its descendants into the backup with it.
    for (VssComponent& component : writer.components) {
      component.isExplicitlyIncluded =
          IsEligible(component) && !HasAncestorIn(writer.components, component, IsEligible);
    }
  }
}

void VssClient::VerifyExplicitelyIncludedComponent(const std::wstring& includedComponent,
                                                   const std::vector<VssWriter>& writers) {
  VOSK_SCOPE_TRACE(L"VssClient::VerifyExplicitelyIncludedComponent");

  ScopeTrace::Print(L"- Verifing component \"%ls\" ...", includedComponent.c_str());
  for (const VssWriter& writer : writers) {
    if (writer.isExcluded) continue;
    for (const VssComponent& component : writer.components) {
      if (component.isExcluded ||
          !IsNamedIn(ComponentNames(writer, component), {includedComponent})) {
        continue;
      }
      VOSK_TRACE_AT(L"- Found component '%ls' from writer '%ls'", component.fullPath.c_str(),
                    writer.name.c_str());
      const bool selected =
          component.isExplicitlyIncluded ||
          HasAncestorIn(writer.components, component,
                        [](const VssComponent& other) { return other.isExplicitlyIncluded; });
      if (!selected) {
        ScopeTrace::Print(
            L"ERROR: The component \"%ls\" was not included in the backup! Aborting backup ...",
            includedComponent.c_str());
        PrintBackupRefusalAdvice();
        RefuseInclusion(L"the component \"" + includedComponent +
                        L"\" was not included in the backup");
      }
      ScopeTrace::Print(L"  - The component \"%ls\" is selected", includedComponent.c_str());
      return;
    }
  }

  ScopeTrace::Print(
      L"ERROR: The component \"%ls\" was not found in the writer components list! Aborting "
      L"backup ...",
      includedComponent.c_str());
  ScopeTrace::Print(L"- Please check the syntax of the component name.");
  RefuseInclusion(L"the component \"" + includedComponent +
                  L"\" was not found in the writer components list");
}

void VssClient::VerifyExplicitelyIncludedWriter(const std::wstring& writerName,
                                                const std::vector<VssWriter>& writers) {
  VOSK_SCOPE_TRACE(L"VssClient::VerifyExplicitelyIncludedWriter");

  ScopeTrace::Print(L"- Verifing that all components of writer \"%ls\" are included in backup ...",
                    writerName.c_str());
  const auto writer = std::find_if(writers.begin(), writers.end(), [&](const VssWriter& candidate) {
    return !candidate.isExcluded && IsNamedIn(WriterNames(candidate), {writerName});
  });
  if (writer == writers.end()) {
    ScopeTrace::Print(L"ERROR: The writer \"%ls\" was not found! Aborting backup ...",
                      writerName.c_str());
    ScopeTrace::Print(L"- Please check the syntax of the writer name/id.");
    RefuseInclusion(L"the writer \"" + writerName + L"\" was not found");
  }

  const auto excluded =
      std::find_if(writer->components.begin(), writer->components.end(),
                   [](const VssComponent& component) { return component.isExcluded; });
  if (excluded != writer->components.end()) {
    ScopeTrace::Print(
        L"ERROR: The writer \"%ls\" has components not included in the backup! Aborting backup "
        L"...",
        writer->name.c_str());
    ScopeTrace::Print(L"- The component \"%ls\" was not included in the backup.",
                      excluded->fullPath.c_str());
    PrintBackupRefusalAdvice();
    RefuseInclusion(L"the writer \"" + writer->name +
                    L"\" has components not included in the backup");
  }
  ScopeTrace::Print(L"   - All components from writer \"%ls\" are selected", writer->name.c_str());
}

void VssClient::SelectExplicitelyIncludedComponents() {
  VOSK_SCOPE_TRACE(L"VssClient::SelectExplicitelyIncludedComponents");

  ScopeTrace::Print(L"Select explicitly included components ...");
  for (const VssWriter& writer : m_writers) {
    if (writer.isExcluded) continue;
    ScopeTrace::Print(L" * Writer '%ls':", writer.name.c_str());
    for (const VssComponent& component : writer.components) {
      if (!component.isExplicitlyIncluded) continue;
      ScopeTrace::Print(L"   - Add component %ls", component.fullPath.c_str());
      if (!CheckCom(L"\"m_pVssObject->AddComponent( WString2Guid(writer.instanceId), "
                    L"WString2Guid(writer.id), component.type, component.logicalPath.c_str(), "
                    L"component.name.c_str())\"",
                    [&] {
                      return m_pVssObject->AddComponent(
                          WString2Guid(writer.instanceId), WString2Guid(writer.id), component.type,
                          component.logicalPath.c_str(), component.name.c_str());
                    })) {
        return;
      }
    }
  }
}

}  // namespace vosk::client
