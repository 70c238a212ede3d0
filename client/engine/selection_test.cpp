// The component selection's decisions on writer records made here, without
// VSS: which writers are left out, which components are added, which
// inclusions are refused, and the lines that say so. The wiring to VSS
// (the lines in the trace, AddComponent, the refusal's report) is proved
// end to end by tests/writer_selection_test.cpp.
#include "client/engine/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/utf16.h"

namespace vosk::client {
namespace {

// Two unique volume names. Each fixture component lists one of them as its only affected volume,
// and each case chooses which of them are shadowed.
const std::wstring kVolumeC = L"\\\\?\\Volume{0000000c-0000-0000-0000-000000000000}\\";
const std::wstring kVolumeD = L"\\\\?\\Volume{0000000d-0000-0000-0000-000000000000}\\";

// The full path comes from ComponentFullPath; the expected lines show ("FINANCE", "Archive")
// becoming \FINANCE\Archive and ("", "Mail") becoming \Mail.
VssComponent Component(const std::wstring& logicalPath, const std::wstring& name, bool selectable,
                       const std::vector<std::wstring>& volumes) {
  VssComponent component;
  component.logicalPath = logicalPath;
  component.name = name;
  component.isSelectable = selectable;
  component.fullPath = ComponentFullPath(logicalPath, name);
  component.affectedVolumes = volumes;
  return component;
}

// n becomes the last character of both ids, so writer 2's class id ends in ...000000000002; cases
// quote such ids in upper case to show matching ignores letter case. MarkTopLevelComponents is
// called on the finished list, and the last test relies on the isTopLevel flags left there.
VssWriter Writer(int n, const std::wstring& name, std::vector<VssComponent> components) {
  VssWriter writer;
  writer.name = name;
  writer.id = L"{c1a55000-abcd-0000-0000-00000000000" + std::to_wstring(n) + L"}";
  writer.instanceId = L"{1257a9ce-abcd-0000-0000-00000000000" + std::to_wstring(n) + L"}";
  for (VssComponent& component : components) component.writerName = name;
  writer.components = std::move(components);
  MarkTopLevelComponents(writer.components);
  return writer;
}

// Four writers over two volumes:
//   Reports Writer: \FINANCE (not selectable, C) over \FINANCE\Reports (C)
//                   and \FINANCE\Archive (D)
//   Mail Writer:    \Mail (C)
//   Logs Writer:    \Logs (not selectable, D)
//   Split Writer:   \Top (C) over \Top\A (D), \Top\B (not selectable, C)
//                   and \Top\C (C)
std::vector<VssWriter> Writers() {
  // A fresh set on every call, so no case sees flags set by another case.
  return {
      Writer(1, L"Reports Writer",
             {Component(L"", L"FINANCE", false, {kVolumeC}),
              Component(L"FINANCE", L"Reports", true, {kVolumeC}),
              Component(L"FINANCE", L"Archive", true, {kVolumeD})}),
      Writer(2, L"Mail Writer", {Component(L"", L"Mail", true, {kVolumeC})}),
      Writer(3, L"Logs Writer", {Component(L"", L"Logs", false, {kVolumeD})}),
      Writer(
          4, L"Split Writer",
          {Component(L"", L"Top", true, {kVolumeC}), Component(L"Top", L"A", true, {kVolumeD}),
           Component(L"Top", L"B", false, {kVolumeC}), Component(L"Top", L"C", true, {kVolumeC})}),
  };
}

// Each line as written, the volume by its unique name: "[operation] text",
// with "@" before a located line and "+" before an adding one.
std::vector<std::wstring> Lines(const Selection& selection) {
  // Joins text, volume and tail in the order the lines are written, with the unique volume name
  // standing where a display name would appear. The selection's own lines come out as "[] ...".
  std::vector<std::wstring> lines;
  for (const SelectionPass& pass : selection.passes) {
    for (const SelectionLine& line : pass.lines) {
      const wchar_t* mark = line.kind == SelectionLine::Kind::kLocated ? L"@"
                            : line.kind == SelectionLine::Kind::kAdd   ? L"+"
                                                                       : L"";
      // Plain lines get no mark, so "@" and "+" show the kind without changing the text.
      lines.push_back(L"[" + pass.operation + L"] " + mark + line.text + line.volume + line.tail);
    }
  }
  return lines;
}

// "writer:full path" of each component added, in order.
std::vector<std::wstring> Added(const Selection& selection) {
  // Resolves each kAdd line through the returned selection's writers, not the fixture that was
  // passed in.
  std::vector<std::wstring> added;
  for (const SelectionPass& pass : selection.passes) {
    for (const SelectionLine& line : pass.lines) {
      if (line.kind != SelectionLine::Kind::kAdd) continue;
      // at() throws on an index outside the writers or components, so a bad kAdd index fails the
      // test instead of reading past the end.
      const VssWriter& writer = selection.writers.at(line.writer);
      added.push_back(writer.name + L":" + writer.components.at(line.component).fullPath);
    }
  }
  return added;
}

// Names come in writer order, the order in which the cases list them.
std::vector<std::wstring> ExcludedWriters(const Selection& selection) {
  std::vector<std::wstring> excluded;
  for (const VssWriter& writer : selection.writers) {
    if (writer.isExcluded) excluded.push_back(writer.name);
  }
  return excluded;
}

// Whether `wanted` appear in `lines` in their order.
::testing::AssertionResult AppearInOrder(const std::vector<std::wstring>& wanted,
                                         const std::vector<std::wstring>& lines) {
  // Each search starts just after the previous match, so the wanted lines must form a subsequence
  // of lines. A line wanted twice must be written twice, and an empty wanted list always passes.
  // On failure every written line is printed for comparison.
  auto from = lines.begin();
  for (const std::wstring& line : wanted) {
    from = std::find(from, lines.end(), line);
    if (from == lines.end()) {
      auto failure = ::testing::AssertionFailure()
                     << "missing, or out of order: " << ToUtf8(line) << "\nlines:";
      for (const std::wstring& written : lines) failure << "\n  " << ToUtf8(written);
      return failure;
    }
    ++from;
  }
  return ::testing::AssertionSuccess();
}

// Prefixes of each pass's lines as Lines formats them: the operation in brackets, then a space.
const std::wstring kDirect = L"[VssClient::DiscoverDirectlyExcludedComponents] ";
const std::wstring kOutside = L"[VssClient::DiscoverNonShadowedExcludedComponents] ";
const std::wstring kAncestors = L"[VssClient::DiscoverAllExcludedComponents] ";
const std::wstring kWriters = L"[VssClient::DiscoverExcludedWriters] ";
const std::wstring kComponent = L"[VssClient::VerifyExplicitelyIncludedComponent] ";
const std::wstring kWriter = L"[VssClient::VerifyExplicitelyIncludedWriter] ";
const std::wstring kSelect = L"[VssClient::SelectExplicitelyIncludedComponents] ";

// With only C shadowed and Mail Writer excluded by name, the whole run is pinned line by line.
// Mail Writer goes without a line, three components fall outside the set, and \FINANCE and \Top
// follow their descendants. Reports Writer and Logs Writer drop for different reasons, and only
// \Top\C is added. No verification pass appears because included is empty.
TEST(SelectionTest, EveryPassSaysWhatItDecidedInItsOwnOperation) {
  // Arguments in order: writers, shadowed volumes, excluded entries, included entries.
  const Selection selection = SelectComponents(Writers(), {kVolumeC}, {L"Mail Writer"}, {});
  EXPECT_EQ(Lines(selection),
            (std::vector<std::wstring>{
                kDirect + L"Discover directly excluded components ...",
                kOutside + L"Discover components that reside outside the shadow set ...",
                kOutside +
                    L"- Component '\\FINANCE\\Archive' from writer 'Reports Writer' is "
                    L"excluded from backup (it requires " +
                    kVolumeD + L" in the shadow set)",
                kOutside +
                    L"- Component '\\Logs' from writer 'Logs Writer' is excluded from "
                    L"backup (it requires " +
                    kVolumeD + L" in the shadow set)",
                kOutside +
                    L"- Component '\\Top\\A' from writer 'Split Writer' is excluded from "
                    L"backup (it requires " +
                    kVolumeD + L" in the shadow set)",
                kAncestors + L"Discover all excluded components ...",
                kAncestors + L"- Component '\\FINANCE' from writer 'Reports Writer' is "
                             L"excluded from backup (it has an excluded descendent: "
                             L"'Archive')",
                kAncestors + L"- Component '\\Top' from writer 'Split Writer' is "
                             L"excluded from backup (it has an excluded descendent: "
                             L"'A')",
                kWriters + L"Discover excluded writers ...",
                kWriters + L"- The writer 'Reports Writer' is now entirely excluded from the "
                           L"backup:",
                kWriters + L"  (the top-level non-selectable component '\\FINANCE' is "
                           L"an excluded component)",
                kWriters + L"- The writer 'Logs Writer' is now entirely excluded from the "
                           L"backup:",
                kWriters + L"  (it does not contain any components that can be "
                           L"potentially included in the backup)",
                L"[VssClient::DiscoverExplicitelyIncludedComponents] Discover explicitly "
                L"included components ...",
                L"[] Verifying explicitly specified writers/components ...",
                kSelect + L"Select explicitly included components ...",
                kSelect + L" * Writer 'Split Writer':",
                kSelect + L"+   - Add component \\Top\\C",
            }));
  // With included empty, no verification runs, so nothing can be refused.
  EXPECT_FALSE(selection.refusal);
}

// Each row runs the full selection on a fresh fixture. It checks the added components, the
// excluded writers and the refusal, and also lines that must appear in order; rows with an empty
// lines list check only the first three.
TEST(SelectionTest, DecidesWhatTakesPartAndWhatIsRefused) {
  // One row per case; name is passed to SCOPED_TRACE so a failure shows which row broke.
  const struct {
    const char* name;
    std::vector<std::wstring> volumes;
    std::vector<std::wstring> excluded;
    std::vector<std::wstring> included;
    // "writer:full path" entries, as Added builds them, in writer then component order.
    std::vector<std::wstring> added;
    // Names as ExcludedWriters lists them, in writer order.
    std::vector<std::wstring> excludedWriters;
    // nullopt when the selection should go ahead to adding components.
    std::optional<std::wstring> refusal;
    std::vector<std::wstring> lines;  // among the lines, in this order
  } cases[] = {
      {"every volume in the set: the highest eligible component of each writer",
       {kVolumeC, kVolumeD},
       {},
       {},
       {L"Reports Writer:\\FINANCE", L"Mail Writer:\\Mail", L"Logs Writer:\\Logs",
        L"Split Writer:\\Top"},
       {},
       std::nullopt,
       {kSelect + L" * Writer 'Reports Writer':", kSelect + L"+   - Add component \\FINANCE",
        kSelect + L" * Writer 'Mail Writer':"}},
      {"a volume outside the set leaves out what needs it, with its ancestors",
       {kVolumeC},
       {},
       {},
       {L"Mail Writer:\\Mail", L"Split Writer:\\Top\\C"},
       {L"Reports Writer", L"Logs Writer"},
       std::nullopt,
       {}},
      {"a component excluded by name, whatever its case, takes its ancestor along",
       {kVolumeC, kVolumeD},
       {L"REPORTS writer:\\finance\\ARCHIVE"},
       {},
       {L"Mail Writer:\\Mail", L"Logs Writer:\\Logs", L"Split Writer:\\Top"},
       {L"Reports Writer"},
       std::nullopt,
       {kDirect + L"- Component '\\FINANCE\\Archive' from writer 'Reports Writer' "
                  L"is explicitly excluded from backup ",
        kAncestors + L"- Component '\\FINANCE' from writer 'Reports Writer' is "
                     L"excluded from backup (it has an excluded descendent: "
                     L"'Archive')"}},
      {"a writer excluded by its class id goes without a line",
       {kVolumeC, kVolumeD},
       {L"{C1A55000-ABCD-0000-0000-000000000002}"},
       {},
       {L"Reports Writer:\\FINANCE", L"Logs Writer:\\Logs", L"Split Writer:\\Top"},
       {L"Mail Writer"},
       std::nullopt,
       {}},
      {"a writer whose every component is excluded goes with them",
       {kVolumeC, kVolumeD},
       {L"{1257a9ce-abcd-0000-0000-000000000003}:\\Logs"},
       {},
       {L"Reports Writer:\\FINANCE", L"Mail Writer:\\Mail", L"Split Writer:\\Top"},
       {L"Logs Writer"},
       std::nullopt,
       {kDirect + L"- Excluding writer 'Logs Writer' since it has no selected "
                  L"components for restore."}},
      {"an included component selected through its ancestor",
       {kVolumeC, kVolumeD},
       {},
       {L"Reports Writer:\\FINANCE\\Reports"},
       {L"Reports Writer:\\FINANCE", L"Mail Writer:\\Mail", L"Logs Writer:\\Logs",
        L"Split Writer:\\Top"},
       {},
       std::nullopt,
       {L"[] Verifying explicitly specified writers/components ...",
        kComponent + L"- Verifing component \"Reports Writer:\\FINANCE\\Reports\" ...",
        kComponent + L"@- Found component '\\FINANCE\\Reports' from writer 'Reports "
                     L"Writer'",
        kComponent + L"  - The component \"Reports Writer:\\FINANCE\\Reports\" is "
                     L"selected",
        kSelect + L"Select explicitly included components ..."}},
      {"an included component that no writer has",
       {kVolumeC, kVolumeD},
       {},
       {L"Reports Writer:\\Nothing"},
       {},
       {},
       L"the component \"Reports Writer:\\Nothing\" was not found in the writer components list",
       {kComponent + L"ERROR: The component \"Reports Writer:\\Nothing\" was not "
                     L"found in the writer components list! Aborting backup ...",
        kComponent + L"- Please check the syntax of the component name."}},
      {"an included component of an excluded writer is not found",
       {kVolumeC},
       {},
       {L"Reports Writer:\\FINANCE\\Reports"},
       {},
       {L"Reports Writer", L"Logs Writer"},
       L"the component \"Reports Writer:\\FINANCE\\Reports\" was not found in the writer "
       L"components list",
       {}},
      {"an included component that nothing above it brings in",
       {kVolumeC},
       {},
       {L"Split Writer:\\Top\\B"},
       {},
       {L"Reports Writer", L"Logs Writer"},
       L"the component \"Split Writer:\\Top\\B\" was not included in the backup",
       {kComponent + L"@- Found component '\\Top\\B' from writer 'Split Writer'",
        kComponent + L"ERROR: The component \"Split Writer:\\Top\\B\" was not "
                     L"included in the backup! Aborting backup ...",
        kComponent + L"- Please reveiw the component/subcomponent definitions",
        kComponent + L"- Also, please verify list of volumes to be shadow copied."}},
      {"an included writer with every component selected, by its instance id",
       {kVolumeC, kVolumeD},
       {},
       {L"{1257A9CE-ABCD-0000-0000-000000000002}"},
       {L"Reports Writer:\\FINANCE", L"Mail Writer:\\Mail", L"Logs Writer:\\Logs",
        L"Split Writer:\\Top"},
       {},
       std::nullopt,
       {kWriter + L"- Verifing that all components of writer "
                  L"\"{1257A9CE-ABCD-0000-0000-000000000002}\" are included in "
                  L"backup ...",
        kWriter + L"   - All components from writer \"Mail Writer\" are selected"}},
      {"an included writer that is not there",
       {kVolumeC, kVolumeD},
       {},
       {L"Nobody"},
       {},
       {},
       L"the writer \"Nobody\" was not found",
       {kWriter + L"ERROR: The writer \"Nobody\" was not found! Aborting backup ...",
        kWriter + L"- Please check the syntax of the writer name/id."}},
      {"an included writer with a component left out",
       {kVolumeC},
       {},
       {L"split writer"},
       {},
       {L"Reports Writer", L"Logs Writer"},
       L"the writer \"Split Writer\" has components not included in the backup",
       {kWriter + L"ERROR: The writer \"Split Writer\" has components not included "
                  L"in the backup! Aborting backup ...",
        kWriter + L"- The component \"\\Top\" was not included in the backup.",
        kWriter + L"- Please reveiw the component/subcomponent definitions"}},
      {"the first refused inclusion ends the verification",
       {kVolumeC, kVolumeD},
       {},
       {L"Mail Writer", L"Nobody", L"Reports Writer:\\Nothing"},
       {},
       {},
       L"the writer \"Nobody\" was not found",
       {kWriter + L"   - All components from writer \"Mail Writer\" are selected",
        kWriter + L"ERROR: The writer \"Nobody\" was not found! Aborting backup ..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Writers() is called per row, so flags never carry over between rows.
    const Selection selection = SelectComponents(Writers(), c.volumes, c.excluded, c.included);
    EXPECT_EQ(Added(selection), c.added);
    EXPECT_EQ(ExcludedWriters(selection), c.excludedWriters);
    // Two optionals compare equal when both are empty or both hold the same text, so a missing or
    // unexpected refusal fails here.
    EXPECT_EQ(selection.refusal, c.refusal);
    const std::vector<std::wstring> lines = Lines(selection);
    // Only the lines a row lists are checked, so unrelated lines may come between them.
    EXPECT_TRUE(AppearInOrder(c.lines, lines));
    if (c.refusal) {
      // Nothing is verified or selected after a refusal, which the last
      // pass's lines explain.
      EXPECT_TRUE(lines.back().starts_with(L"[VssClient::VerifyExplicitely"))
          << ToUtf8(lines.back());
    }
  }
}

// With every volume shadowed and nothing excluded, each top-level component is eligible and has no
// ancestor, and every nested component in the fixture sits under a top-level one. So the marked
// set equals the top-level set; \FINANCE, for instance, is marked even though it is not
// selectable.
TEST(SelectionTest, WithNothingLeftOutTheTopLevelComponentsAreTheIncludedOnes) {
  const Selection selection = SelectComponents(Writers(), {kVolumeC, kVolumeD}, {}, {});
  for (const VssWriter& writer : selection.writers) {
    for (const VssComponent& component : writer.components) {
      SCOPED_TRACE(ToUtf8(writer.name + L":" + component.fullPath));
      EXPECT_EQ(component.isExplicitlyIncluded, component.isTopLevel);
      EXPECT_FALSE(component.isExcluded);
    }
  }
}

}  // namespace
}  // namespace vosk::client
