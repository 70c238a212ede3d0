/*
 * Runs the backup selection as a fixed chain of passes over a private copy of the writer records.
 * Passes owns the Selection being built: each pass opens its own SelectionPass with Begin and
 * appends lines to that last pass. The isExcluded and isExplicitlyIncluded flags that earlier
 * passes set are what later passes read. SelectComponents fixes the order: exclusion by name, by
 * volume, by ancestry and of whole writers, then marking the highest eligible components, then
 * verifying each requested inclusion. Verification stops at the first refusal; only when nothing
 * is refused are kAdd lines emitted.
 */
#include "client/engine/selection.h"

#include <algorithm>

#include "client/engine/string_helpers.h"

namespace vosk::client {
namespace {

// The texts a writer can be named by: its name, class id and instance id.
std::vector<std::wstring> WriterNames(const VssWriter& writer) {
  return {writer.name, writer.id, writer.instanceId};
}

// The texts a component can be named by: each of its writer's names, a
// colon and the component's full path.
std::vector<std::wstring> ComponentNames(const VssWriter& writer, const VssComponent& component) {
  // Example: writer 'Mail Writer' with component \Mail yields 'Mail Writer:\Mail', then the class
  // id and the instance id each followed by ':\Mail'.
  std::vector<std::wstring> names = WriterNames(writer);
  for (std::wstring& name : names) name += L":" + component.fullPath;
  return names;
}

// True when at least one candidate text is found in list, so an empty list never matches. The
// comparison itself is FindStringInList's, which the tests show ignores letter case.
bool IsNamedIn(const std::vector<std::wstring>& names, const std::vector<std::wstring>& list) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::wstring& text) { return FindStringInList(text, list); });
}

// A component that can be backed up on its own.
bool IsEligible(const VssComponent& component) {
  // Example: a top-level non-selectable component such as \Logs stays eligible until it is
  // excluded; a nested non-selectable one such as \Top\B never is.
  return !component.isExcluded && (component.isSelectable || component.isTopLevel);
}

// True when any component of the same writer passes qualifies and is an ancestor of component.
// qualifies is a plain function pointer, so only capture-less lambdas can be passed, as
// VerifyExplicitelyIncludedComponent does.
bool HasAncestorIn(const std::vector<VssComponent>& components, const VssComponent& component,
                   bool (*qualifies)(const VssComponent&)) {
  return std::any_of(components.begin(), components.end(), [&](const VssComponent& other) {
    return qualifies(other) && other.IsAncestorOf(component);
  });
}

// The passes in the order they run, each writing into the selection's last
// pass.
class Passes {
 public:
  // The records are copied into the selection, so every flag set below lands on the copy and the
  // caller's writers stay as given; kAdd indices later point into this copy.
  explicit Passes(const std::vector<VssWriter>& writers) { selection_.writers = writers; }

  // Moves the selection out, so it is meant to be the last call on this object.
  Selection Take() { return std::move(selection_); }
  // Set only by the two Verify methods; SelectComponents checks it after every inclusion entry.
  bool Refused() const { return selection_.refusal.has_value(); }

  // Every later Print or Add goes into this new pass, so Begin must come before a pass's first
  // line; with no pass yet, Add would call back() on an empty vector.
  void Begin(const std::wstring& operation) { selection_.passes.push_back({operation, {}}); }

  void Print(std::wstring text) {
    // A plain line: no volume, no tail, and zero indices, which only kAdd lines use.
    Add({SelectionLine::Kind::kPrint, std::move(text), {}, {}, 0, 0});
  }

  void DiscoverDirectlyExcludedComponents(const std::vector<std::wstring>& excluded);
  void DiscoverNonShadowedExcludedComponents(const std::vector<std::wstring>& shadowSourceVolumes);
  void DiscoverAllExcludedComponents();
  void DiscoverExcludedWriters();
  void DiscoverExplicitelyIncludedComponents();
  void VerifyExplicitelyIncludedComponent(const std::wstring& includedComponent);
  void VerifyExplicitelyIncludedWriter(const std::wstring& writerName);
  void SelectExplicitelyIncludedComponents();

 private:
  // Appends to the most recent pass only, whichever operation began it.
  void Add(SelectionLine line) { selection_.passes.back().lines.push_back(std::move(line)); }

  void PrintBackupRefusalAdvice() {
    Print(L"- Please reveiw the component/subcomponent definitions");
    Print(L"- Also, please verify list of volumes to be shadow copied.");
  }

  std::vector<VssWriter>& writers() { return selection_.writers; }

  // Built pass by pass; refusal stays empty unless a verification fails.
  Selection selection_;
};

// A writer named in excluded is flagged silently and its components are not examined. Otherwise
// each named component is flagged with a line, and a writer left with no unflagged component is
// flagged too. A writer with no components at all is also excluded here, since any_of over an
// empty range is false.
void Passes::DiscoverDirectlyExcludedComponents(const std::vector<std::wstring>& excluded) {
  Begin(L"VssClient::DiscoverDirectlyExcludedComponents");
  Print(L"Discover directly excluded components ...");
  for (VssWriter& writer : writers()) {
    if (IsNamedIn(WriterNames(writer), excluded)) {
      writer.isExcluded = true;
      continue;
    }

    for (VssComponent& component : writer.components) {
      if (IsNamedIn(ComponentNames(writer, component), excluded)) {
        Print(L"- Component '" + component.fullPath + L"' from writer '" + writer.name +
              L"' is explicitly excluded from backup ");
        component.isExcluded = true;
      }
    }

    const bool anyLeft =
        std::any_of(writer.components.begin(), writer.components.end(),
                    [](const VssComponent& component) { return !component.isExcluded; });
    if (!anyLeft) {
      Print(L"- Excluding writer '" + writer.name +
            L"' since it has no selected components for restore.");
      writer.isExcluded = true;
    }
  }
}

// Each component of a writer still in play is checked volume by volume. The first affected volume
// missing from the shadow set flags it and ends the search, so a component gets at most one line.
// A component with no affected volumes is never flagged here.
void Passes::DiscoverNonShadowedExcludedComponents(
    const std::vector<std::wstring>& shadowSourceVolumes) {
  Begin(L"VssClient::DiscoverNonShadowedExcludedComponents");
  Print(L"Discover components that reside outside the shadow set ...");
  for (VssWriter& writer : writers()) {
    if (writer.isExcluded) continue;
    for (VssComponent& component : writer.components) {
      if (component.isExcluded) continue;
      for (const std::wstring& volume : component.affectedVolumes) {
        if (FindStringInList(volume, shadowSourceVolumes)) continue;
        // The volume goes in its own field rather than into the text, so whoever writes the line
        // can show its display name between text and tail.
        Add({SelectionLine::Kind::kPrint,
             L"- Component '" + component.fullPath + L"' from writer '" + writer.name +
                 L"' is excluded from backup (it requires ",
             volume, L" in the shadow set)", 0, 0});
        component.isExcluded = true;
        break;
      }
    }
  }
}

// Flags every component that has an excluded descendant, with one line per excluded descendant
// found, so an ancestor over two excluded components gets two lines. Example: with
// \FINANCE\Archive excluded, \FINANCE is flagged and the line names 'Archive'.
void Passes::DiscoverAllExcludedComponents() {
  Begin(L"VssClient::DiscoverAllExcludedComponents");
  Print(L"Discover all excluded components ...");
  for (VssWriter& writer : writers()) {
    if (writer.isExcluded) continue;
    for (VssComponent& ancestor : writer.components) {
      for (const VssComponent& descendant : writer.components) {
        if (!ancestor.IsAncestorOf(descendant) || !descendant.isExcluded) continue;
        Print(L"- Component '" + ancestor.fullPath + L"' from writer '" + writer.name +
              L"' is excluded from backup (it has an excluded descendent: '" + descendant.name +
              L"')");
        ancestor.isExcluded = true;
      }
    }
  }
}

// Two reasons exclude a writer, checked in this order, so a writer matching both prints only the
// first. IsEligible reads isExcluded, so this must run after the three exclusion passes.
void Passes::DiscoverExcludedWriters() {
  Begin(L"VssClient::DiscoverExcludedWriters");
  Print(L"Discover excluded writers ...");
  for (VssWriter& writer : writers()) {
    if (writer.isExcluded) continue;

    // Example: Logs Writer's only component \Logs is top-level but already excluded, so nothing is
    // eligible.
    if (std::none_of(writer.components.begin(), writer.components.end(), IsEligible)) {
      Print(L"- The writer '" + writer.name + L"' is now entirely excluded from the backup:");
      Print(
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
    // Example: Reports Writer still has the eligible \FINANCE\Reports, but its top-level
    // non-selectable \FINANCE was excluded through its descendant Archive, so the whole writer
    // goes.
    if (excludedTop != writer.components.end()) {
      Print(L"- The writer '" + writer.name + L"' is now entirely excluded from the backup:");
      Print(L"  (the top-level non-selectable component '" + excludedTop->fullPath +
            L"' is an excluded component)");
      writer.isExcluded = true;
    }
  }
}

// Marks the eligible components with no eligible ancestor, the highest ones, in writers still in
// play; false is written as well, and excluded writers keep their flags as given. Example with
// only C shadowed: in Split Writer \Top is excluded and \Top\B is nested and not selectable, so
// only \Top\C is marked.
void Passes::DiscoverExplicitelyIncludedComponents() {
  Begin(L"VssClient::DiscoverExplicitelyIncludedComponents");
  Print(L"Discover explicitly included components ...");
  for (VssWriter& writer : writers()) {
    if (writer.isExcluded) continue;
    // An included component brings its descendants into the backup with it.
    for (VssComponent& component : writer.components) {
      component.isExplicitlyIncluded =
          IsEligible(component) && !HasAncestorIn(writer.components, component, IsEligible);
    }
  }
}

// Only the first matching component, among writers and components still in play, decides. It
// passes when it is marked or sits under a marked ancestor; otherwise refusal is set and this
// pass's last lines explain why. Components of excluded writers, or excluded components, are
// reported as not found rather than as left out.
void Passes::VerifyExplicitelyIncludedComponent(const std::wstring& includedComponent) {
  Begin(L"VssClient::VerifyExplicitelyIncludedComponent");
  Print(L"- Verifing component \"" + includedComponent + L"\" ...");
  for (const VssWriter& writer : writers()) {
    if (writer.isExcluded) continue;
    for (const VssComponent& component : writer.components) {
      if (component.isExcluded ||
          !IsNamedIn(ComponentNames(writer, component), {includedComponent})) {
        continue;
      }
      Add({SelectionLine::Kind::kLocated,
           L"- Found component '" + component.fullPath + L"' from writer '" + writer.name + L"'",
           {},
           {},
           0,
           0});
      // Example: \FINANCE\Reports is not marked itself, but its ancestor \FINANCE is, so it counts
      // as selected.
      const bool selected =
          component.isExplicitlyIncluded ||
          HasAncestorIn(writer.components, component,
                        [](const VssComponent& other) { return other.isExplicitlyIncluded; });
      if (!selected) {
        Print(L"ERROR: The component \"" + includedComponent +
              L"\" was not included in the backup! Aborting backup ...");
        PrintBackupRefusalAdvice();
        selection_.refusal =
            L"the component \"" + includedComponent + L"\" was not included in the backup";
        return;
      }
      Print(L"  - The component \"" + includedComponent + L"\" is selected");
      return;
    }
  }

  // Reached only when no component matched; the matching branches above always return.
  Print(L"ERROR: The component \"" + includedComponent +
        L"\" was not found in the writer components list! Aborting backup ...");
  Print(L"- Please check the syntax of the component name.");
  selection_.refusal =
      L"the component \"" + includedComponent + L"\" was not found in the writer components list";
}

// Finds the first writer still in play that the entry names. That writer passes only when none of
// its components carries isExcluded; isExplicitlyIncluded is not read. Later messages use the
// writer's own name, so the entry 'split writer' is reported as 'Split Writer'.
void Passes::VerifyExplicitelyIncludedWriter(const std::wstring& writerName) {
  Begin(L"VssClient::VerifyExplicitelyIncludedWriter");
  Print(L"- Verifing that all components of writer \"" + writerName +
        L"\" are included in backup ...");
  const auto writer =
      std::find_if(writers().begin(), writers().end(), [&](const VssWriter& candidate) {
        return !candidate.isExcluded && IsNamedIn(WriterNames(candidate), {writerName});
      });
  if (writer == writers().end()) {
    Print(L"ERROR: The writer \"" + writerName + L"\" was not found! Aborting backup ...");
    Print(L"- Please check the syntax of the writer name/id.");
    selection_.refusal = L"the writer \"" + writerName + L"\" was not found";
    return;
  }

  const auto excluded =
      std::find_if(writer->components.begin(), writer->components.end(),
                   [](const VssComponent& component) { return component.isExcluded; });
  // Only the first excluded component is named; with only C shadowed, Split Writer reports \Top.
  if (excluded != writer->components.end()) {
    Print(L"ERROR: The writer \"" + writer->name +
          L"\" has components not included in the backup! Aborting backup ...");
    Print(L"- The component \"" + excluded->fullPath + L"\" was not included in the backup.");
    PrintBackupRefusalAdvice();
    selection_.refusal =
        L"the writer \"" + writer->name + L"\" has components not included in the backup";
    return;
  }
  Print(L"   - All components from writer \"" + writer->name + L"\" are selected");
}

// Index loops are used because each kAdd line records its writer's and component's positions in
// selection_.writers, which the caller uses to find the component. Every writer still in play gets
// a heading line, even when none of its components is added.
void Passes::SelectExplicitelyIncludedComponents() {
  Begin(L"VssClient::SelectExplicitelyIncludedComponents");
  Print(L"Select explicitly included components ...");
  for (std::size_t w = 0; w < writers().size(); ++w) {
    const VssWriter& writer = writers()[w];
    if (writer.isExcluded) continue;
    Print(L" * Writer '" + writer.name + L"':");
    for (std::size_t c = 0; c < writer.components.size(); ++c) {
      const VssComponent& component = writer.components[c];
      if (!component.isExplicitlyIncluded) continue;
      Add({SelectionLine::Kind::kAdd, L"   - Add component " + component.fullPath, {}, {}, w, c});
    }
  }
}

}  // namespace

// A refusal returns before SelectExplicitelyIncludedComponents runs, so a refused selection never
// holds kAdd lines.
Selection SelectComponents(const std::vector<VssWriter>& writers,
                           const std::vector<std::wstring>& shadowSourceVolumes,
                           const std::vector<std::wstring>& excluded,
                           const std::vector<std::wstring>& included) {
  Passes passes(writers);
  passes.DiscoverDirectlyExcludedComponents(excluded);
  passes.DiscoverNonShadowedExcludedComponents(shadowSourceVolumes);
  passes.DiscoverAllExcludedComponents();
  passes.DiscoverExcludedWriters();
  passes.DiscoverExplicitelyIncludedComponents();

  // An empty operation marks the following lines as the selection's own rather than a pass's.
  passes.Begin(L"");
  passes.Print(L"Verifying explicitly specified writers/components ...");
  for (const std::wstring& entry : included) {
    // Any colon makes the entry a component reference; text without one is matched against writer
    // names and ids.
    if (entry.find(L':') != std::wstring::npos) {
      passes.VerifyExplicitelyIncludedComponent(entry);
    } else {
      passes.VerifyExplicitelyIncludedWriter(entry);
    }
    if (passes.Refused()) return passes.Take();
  }

  passes.SelectExplicitelyIncludedComponents();
  return passes.Take();
}

}  // namespace vosk::client
