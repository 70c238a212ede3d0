// The engine's writer metadata and component selection end to end: writers
// defined on the host, their metadata gathered by VssClient from the
// stand-in VSS service, the selection's lines read back from the real
// debugger output, and what AddComponent received checked by the service,
// which refuses a component it does not know (VSS_E_OBJECT_NOT_FOUND) or
// already has (VSS_E_OBJECT_ALREADY_EXISTS).
#include <gtest/gtest.h>

#include <memory>

#include "base/utf16.h"
#include "client/engine/hresult_error.h"
#include "client/engine/testing/recording_front.h"
#include "client/engine/trace.h"
#include "client/engine/vssclient.h"
#include "com/task_allocator_faults.h"
#include "requestor_world.h"
#include "vss/writer_definitions.h"
#include "win32/host_admin.h"

namespace vosk::client {
namespace {

// The context every client in these tests is initialised with before it gathers writer metadata.
constexpr DWORD kWithWriters = 0x9;

// Writer n's ids and their texts.
VSS_ID ClassId(std::uint8_t n) { return {0xc1a55000, 0xabcd, 0, {0, 0, 0, 0, 0, 0, 0, n}}; }
// Same layout as ClassId but with a different Data1, so writer n's class and instance ids differ
// only in their first group and both end in n.
VSS_ID InstanceId(std::uint8_t n) { return {0x1257a9ce, 0xabcd, 0, {0, 0, 0, 0, 0, 0, 0, n}}; }
std::wstring ClassIdText(std::uint8_t n) {
  // Appends n in decimal as the last hex digit, so the text matches the id only for n from 0 to 9.
  // For example, ClassIdText(2) is {c1a55000-abcd-0000-0000-000000000002}.
  return L"{c1a55000-abcd-0000-0000-00000000000" + std::to_wstring(n) + L"}";
}
std::wstring InstanceIdText(std::uint8_t n) {
  return L"{1257a9ce-abcd-0000-0000-00000000000" + std::to_wstring(n) + L"}";
}

std::vector<vss::WriterFile> Files(const std::vector<std::wstring>& paths) {
  std::vector<vss::WriterFile> files;
  // Each path becomes one file with the filespec "*", which the metadata test reads back on every
  // descriptor.
  for (const std::wstring& path : paths) files.push_back({path, L"*", false, L""});
  return files;
}

vss::WriterComponent Component(const std::wstring& logicalPath, const std::wstring& name,
                               bool selectable, const std::vector<std::wstring>& paths) {
  // An empty logicalPath makes a top-level component. The full path the client builds is a
  // backslash, the logical path and a backslash, then the name, as in \Finance\Reports.
  vss::WriterComponent component;
  component.logical_path = logicalPath;
  component.name = name;
  component.selectable = selectable;
  component.files = Files(paths);
  return component;
}

vss::WriterDefinition Writer(std::uint8_t n, const std::wstring& name,
                             std::vector<vss::WriterComponent> components) {
  vss::WriterDefinition writer;
  writer.name = name;
  writer.class_id = ClassId(n);
  writer.instance_id = InstanceId(n);
  writer.components = std::move(components);
  return writer;
}

// \Finance (a database, not selectable) holding \Finance\Reports and the
// non-selectable \Finance\Scratch; \Budget beside it. All on C:.
vss::WriterDefinition ReportsWriter() {
  vss::WriterDefinition writer =
      Writer(1, L"Reports Writer",
             {Component(L"", L"Finance", false, {L"C:\\Finance"}),
              Component(L"Finance", L"Reports", true, {L"C:\\Finance\\Reports"}),
              Component(L"Finance", L"Scratch", false, {L"C:\\Finance\\Scratch"}),
              Component(L"", L"Budget", true, {L"C:\\Budget"})});
  // Only \Finance is set to the database type. The AddAgain checks must pass this same type to
  // name it.
  writer.components[0].type = VSS_CT_DATABASE;
  return writer;
}

// \Sales with \Sales\Orders on C: and D:, the non-selectable \Sales\Notes
// on C:, and \Journal on C:.
vss::WriterDefinition SalesWriter() {
  return Writer(2, L"Sales Writer",
                {Component(L"", L"Sales", true, {L"C:\\Sales"}),
                 Component(L"Sales", L"Orders", true, {L"C:\\Sales\\Orders", L"D:\\Orders"}),
                 Component(L"Sales", L"Notes", false, {L"C:\\Sales\\Notes"}),
                 Component(L"", L"Journal", true, {L"C:\\Journal"})});
}

class WriterSelectionTest : public vss::RequestorWorldTest {
 protected:
  void TearDown() override {
    traceEnabled = false;
    vss::RequestorWorldTest::TearDown();
  }

  // A client with writers, the host having just `writers`, that has
  // gathered their metadata. The gathering's lines are dropped.
  static std::unique_ptr<VssClient> Gathered(const std::vector<vss::WriterDefinition>& writers) {
    // Clears the host's writers first, so only `writers` answer the gathering and earlier
    // definitions do not leak into the client's list.
    vss::RemoveAllWriters();
    vss::AddWriters(writers);
    auto client = std::make_unique<VssClient>();
    EXPECT_TRUE(client->Initialize(kWithWriters));
    EXPECT_TRUE(client->GatherWriterMetadata());
    // Drops the gathering's lines, so the caller's next TakeDebugOutput holds only what the
    // selection printed.
    TakeDebugOutput();
    return client;
  }

  // What adding writer n's component answers now: VSS_E_OBJECT_ALREADY_EXISTS
  // once the selection added it.
  static HRESULT AddAgain(VssClient& client, std::uint8_t n, VSS_COMPONENT_TYPE type,
                          const wchar_t* logicalPath, const wchar_t* name) {
    // Calls AddComponent directly on the client's backup object. VSS_E_OBJECT_ALREADY_EXISTS
    // proves that the selection added the component; S_OK proves it did not, and this call then
    // adds it.
    return client.backupComponents()->AddComponent(InstanceId(n), ClassId(n), type, logicalPath,
                                                   name);
  }

  // The text from `from` up to `to` (exclusive), or to the end.
  static std::wstring Section(const std::wstring& text, const std::wstring& from,
                              const std::wstring& to) {
    // A missing start marker returns a text naming it, so a failed EXPECT_EQ shows what was
    // absent. The end marker is searched only from the start onward.
    const std::size_t start = text.find(from);
    if (start == std::wstring::npos) return L"(missing: " + from + L")";
    const std::size_t end = text.find(to, start);
    return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  }

  // A shadow set of only disk 0's volume, C:. Components that need D: fall outside it.
  std::vector<std::wstring> ShadowC() const { return {VolumeOfDisk(0)}; }

  RecordingFront front_;
};

TEST_F(WriterSelectionTest, MetadataBecomesRecordsWithFullPathsAndFoldedAffectedPaths) {
  // Lets %ReportsRoot%\Daily expand to D:\Reports\Daily, the only descriptor that reaches disk 1.
  win32::SetEnvironmentVariable(L"ReportsRoot", L"D:\\Reports");
  // \AB shares its first letter with \A yet stays a separate top-level component. \A\B\C has the
  // logical path A\B and so is not top level.
  vss::WriterDefinition defined = Writer(
      1, L"Reports Writer",
      {Component(L"", L"A", true, {L"C:\\A"}), Component(L"A", L"B", false, {L"C:\\A\\B"}),
       Component(L"", L"AB", false, {L"C:\\AB"}), Component(L"A\\B", L"C", true, {L"C:\\C"})});
  vss::WriterComponent& described = defined.components[1];
  described.caption = L"Quarterly reports";
  described.type = VSS_CT_DATABASE;
  described.notify_on_backup_complete = true;
  // Two spellings of one folder differing only in case. Both stay as descriptors, but they fold to
  // one affected path.
  described.files = Files({L"%ReportsRoot%\\Daily", L"C:\\Data", L"c:\\data"});
  // %SystemDrive% expands to C: on the host, giving C:\Archive.
  described.database_files = Files({L"%SystemDrive%\\Archive"});
  described.database_log_files = Files({L"C:\\Logs"});
  // Depends on writer 2's \Sales\Orders. The full path is built from the ids and names alone, even
  // though no writer 2 is defined here.
  described.dependencies.push_back({ClassId(2), L"Sales", L"Orders"});
  defined.excluded_files = Files({L"C:\\Temp"});
  vss::AddWriters({defined});

  VssClient client;
  ASSERT_TRUE(client.Initialize(kWithWriters));
  TakeDebugOutput();
  ASSERT_TRUE(client.GatherWriterMetadata());
  const std::wstring output = TakeDebugOutput();
  // Gathering starts the operation, prints its HRESULT, then waits on it.
  EXPECT_TRUE(
      output.starts_with(L"(Gathering writer metadata...)\n"
                         L"- Returned HRESULT = 0x00000000\n"
                         L"(Waiting for the asynchronous operation to finish...)\n"))
      << ToUtf8(output);
  EXPECT_NE(output.find(L"Initialize writer metadata ...\n"), std::wstring::npos);
  EXPECT_TRUE(front_.boxes.empty());

  ASSERT_EQ(client.writers().size(), 1u);
  const VssWriter& writer = client.writers()[0];
  EXPECT_EQ(writer.name, L"Reports Writer");
  EXPECT_EQ(writer.id, ClassIdText(1));
  EXPECT_EQ(writer.instanceId, InstanceIdText(1));
  EXPECT_FALSE(writer.isExcluded);
  ASSERT_EQ(writer.excludedFiles.size(), 1u);
  // Files excluded by the writer become the writer's excludedFiles with the exclude kind, not
  // descriptors of any component.
  EXPECT_EQ(writer.excludedFiles[0].kind, VssDescriptorKind::kExcludeFile);
  EXPECT_EQ(writer.excludedFiles[0].expandedPath, L"C:\\Temp");

  const struct {
    const wchar_t* fullPath;
    bool isTopLevel;
  } shapes[] = {{L"\\A", true}, {L"\\A\\B", false}, {L"\\AB", true}, {L"\\A\\B\\C", false}};
  ASSERT_EQ(writer.components.size(), std::size(shapes));
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    SCOPED_TRACE(ToUtf8(shapes[i].fullPath));
    EXPECT_EQ(writer.components[i].fullPath, shapes[i].fullPath);
    EXPECT_EQ(writer.components[i].isTopLevel, shapes[i].isTopLevel);
    EXPECT_EQ(writer.components[i].writerName, L"Reports Writer");
  }

  const VssComponent& component = writer.components[1];
  EXPECT_EQ(component.name, L"B");
  EXPECT_EQ(component.logicalPath, L"A");
  EXPECT_EQ(component.caption, L"Quarterly reports");
  EXPECT_EQ(component.type, VSS_CT_DATABASE);
  EXPECT_FALSE(component.isSelectable);
  EXPECT_TRUE(component.notifyOnBackupComplete);
  EXPECT_TRUE(writer.components[0].isSelectable);
  EXPECT_FALSE(writer.components[0].notifyOnBackupComplete);

  // Each descriptor keeps its path as written, the path after environment expansion, and the
  // volume of that expanded path.
  const struct {
    const wchar_t* path;
    VssDescriptorKind kind;
    const wchar_t* expandedPath;
    std::uint32_t disk;
  } descriptors[] = {
      {L"%ReportsRoot%\\Daily", VssDescriptorKind::kFileGroupFile, L"D:\\Reports\\Daily", 1},
      {L"C:\\Data", VssDescriptorKind::kFileGroupFile, L"C:\\Data", 0},
      {L"c:\\data", VssDescriptorKind::kFileGroupFile, L"c:\\data", 0},
      {L"%SystemDrive%\\Archive", VssDescriptorKind::kDatabaseFile, L"C:\\Archive", 0},
      {L"C:\\Logs", VssDescriptorKind::kDatabaseLogFile, L"C:\\Logs", 0},
  };
  ASSERT_EQ(component.descriptors.size(), std::size(descriptors));
  for (std::size_t i = 0; i < std::size(descriptors); ++i) {
    SCOPED_TRACE(ToUtf8(descriptors[i].path));
    EXPECT_EQ(component.descriptors[i].path, descriptors[i].path);
    EXPECT_EQ(component.descriptors[i].filespec, L"*");
    EXPECT_EQ(component.descriptors[i].kind, descriptors[i].kind);
    EXPECT_EQ(component.descriptors[i].expandedPath, descriptors[i].expandedPath);
    EXPECT_EQ(component.descriptors[i].affectedVolume, VolumeOfDisk(descriptors[i].disk));
  }
  // Affected paths are the expanded paths, sorted and folded case-insensitively with the first
  // spelling kept. The five descriptors become four paths: C:\Data and c:\data count once, and
  // D:\Reports\Daily sorts last.
  EXPECT_EQ(
      component.affectedPaths,
      (std::vector<std::wstring>{L"C:\\Archive", L"C:\\Data", L"C:\\Logs", L"D:\\Reports\\Daily"}));
  // Volumes appear in first-seen order: the first descriptor is on disk 1, the rest on disk 0.
  EXPECT_EQ(component.affectedVolumes,
            (std::vector<std::wstring>{VolumeOfDisk(1), VolumeOfDisk(0)}));

  ASSERT_EQ(component.dependencies.size(), 1u);
  EXPECT_EQ(component.dependencies[0].writerId, ClassIdText(2));
  EXPECT_EQ(component.dependencies[0].logicalPath, L"Sales");
  EXPECT_EQ(component.dependencies[0].componentName, L"Orders");
  EXPECT_EQ(component.dependencies[0].fullPath, L"\\Sales\\Orders");

  // The writers identify once per backup: a second gathering is refused.
  EXPECT_FALSE(client.GatherWriterMetadata());
  // The refused gathering shows one box and leaves the writers already read in place.
  EXPECT_EQ(front_.BoxTexts(), std::vector<std::wstring>{L"VSS_E_BAD_STATE"});
  EXPECT_EQ(client.writers().size(), 1u);
}

TEST_F(WriterSelectionTest, AComponentThatCannotBeReadIsKeptAndTheNextIsRead) {
  vss::AddWriters({ReportsWriter(), SalesWriter()});
  VssClient client;
  ASSERT_TRUE(client.Initialize(kWithWriters));
  {
    // The component information comes from the task allocator.
    const com::ScopedTaskAllocatorFailure noTaskMemory(0);
    // Gathering still succeeds when the component information cannot be read.
    ASSERT_TRUE(client.GatherWriterMetadata());
  }
  // One box per unreadable component: two writers with four components each give eight.
  EXPECT_EQ(front_.BoxTexts(),
            std::vector<std::wstring>(
                8, L"VReplica task can not be performed due to internal errors.\n"));
  ASSERT_EQ(client.writers().size(), 2u);
  for (const VssWriter& writer : client.writers()) {
    SCOPED_TRACE(ToUtf8(writer.name));
    ASSERT_EQ(writer.components.size(), 4u);
    // Each unreadable component stays in its writer's list, so the count of four still holds. It
    // keeps the writer's name but has an empty name and no descriptors.
    for (const VssComponent& component : writer.components) {
      EXPECT_EQ(component.writerName, writer.name);
      EXPECT_EQ(component.name, L"");
      EXPECT_TRUE(component.descriptors.empty());
    }
  }
}

TEST_F(WriterSelectionTest, DescriptorPathsThatLeadToNoVolumeLeaveTheGathering) {
  const struct {
    std::wstring path;
    std::uint32_t raised;
    const wchar_t* lastError;
  } cases[] = {
      {L"Q:\\Data", 0x80070002, L"- GetLastError() == 2\n"},
      {L"C:\\" + std::wstring(300, L'x'), 0x8007007A, L"- GetLastError() == 122\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raised);
    vss::RemoveAllWriters();
    vss::AddWriters({Writer(1, L"Reports Writer", {Component(L"", L"A", true, {c.path})})});
    VssClient client;
    ASSERT_TRUE(client.Initialize(kWithWriters));
    TakeDebugOutput();
    // Raised returns what the call threw, or 0 when nothing was thrown. The gathering throws
    // instead of returning, prints the GetLastError line, keeps no writer and shows no box.
    EXPECT_EQ(Raised([&] { static_cast<void>(client.GatherWriterMetadata()); }), c.raised);
    EXPECT_NE(TakeDebugOutput().find(c.lastError), std::wstring::npos);
    EXPECT_TRUE(client.writers().empty());
  }
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(WriterSelectionTest, EmptyListsKeepTheComponentsOfTheShadowedVolume) {
  vss::WriterDefinition sales = SalesWriter();
  // A second D: component under \Sales, so \Sales gets one excluded-descendant line for each of
  // its two excluded children.
  sales.components.push_back(Component(L"Sales", L"Returns", true, {L"D:\\Returns"}));
  const std::vector<vss::WriterDefinition> writers = {
      Writer(3, L"Empty Writer", {}),
      sales,
      Writer(4, L"Mail Writer",
             {Component(L"", L"Mail", false, {L"C:\\Mail"}),
              Component(L"Mail", L"Queue", true, {L"D:\\Queue"}),
              Component(L"", L"Outbox", true, {L"C:\\Outbox"})}),
      Writer(5, L"Archive Writer", {Component(L"", L"Old", true, {L"D:\\Old"})}),
      ReportsWriter(),
  };
  auto client = Gathered(writers);

  // No exclusions and no inclusions.
  client->SelectComponentsForBackup(ShadowC(), {}, {});
  // The passes run in order: writers with no components, then components needing a volume outside
  // the set, then ancestors of excluded components, then writers left with nothing. Mail Writer
  // goes because its top-level non-selectable \Mail is excluded. Archive Writer goes because
  // nothing of it remains. Sales Writer stays and adds only \Journal. Reports Writer adds the
  // non-selectable \Finance and \Budget, each with its HRESULT line.
  EXPECT_EQ(
      TakeDebugOutput(),
      L"Discover directly excluded components ...\n"
      L"- Excluding writer 'Empty Writer' since it has no selected components for restore.\n"
      L"Discover components that reside outside the shadow set ...\n"
      L"- Component '\\Sales\\Orders' from writer 'Sales Writer' is excluded from backup (it "
      L"requires D:\\ in the shadow set)\n"
      L"- Component '\\Sales\\Returns' from writer 'Sales Writer' is excluded from backup (it "
      L"requires D:\\ in the shadow set)\n"
      L"- Component '\\Mail\\Queue' from writer 'Mail Writer' is excluded from backup (it "
      L"requires D:\\ in the shadow set)\n"
      L"- Component '\\Old' from writer 'Archive Writer' is excluded from backup (it requires "
      L"D:\\ in the shadow set)\n"
      L"Discover all excluded components ...\n"
      L"- Component '\\Sales' from writer 'Sales Writer' is excluded from backup (it has an "
      L"excluded descendent: 'Orders')\n"
      L"- Component '\\Sales' from writer 'Sales Writer' is excluded from backup (it has an "
      L"excluded descendent: 'Returns')\n"
      L"- Component '\\Mail' from writer 'Mail Writer' is excluded from backup (it has an "
      L"excluded descendent: 'Queue')\n"
      L"Discover excluded writers ...\n"
      L"- The writer 'Mail Writer' is now entirely excluded from the backup:\n"
      L"  (the top-level non-selectable component '\\Mail' is an excluded component)\n"
      L"- The writer 'Archive Writer' is now entirely excluded from the backup:\n"
      L"  (it does not contain any components that can be potentially included in the "
      L"backup)\n"
      L"Discover explicitly included components ...\n"
      L"Verifying explicitly specified writers/components ...\n"
      L"Select explicitly included components ...\n"
      L" * Writer 'Sales Writer':\n"
      L"   - Add component \\Journal\n"
      L"- Returned HRESULT = 0x00000000\n"
      L" * Writer 'Reports Writer':\n"
      L"   - Add component \\Finance\n"
      L"- Returned HRESULT = 0x00000000\n"
      L"   - Add component \\Budget\n"
      L"- Returned HRESULT = 0x00000000\n");
  EXPECT_TRUE(front_.boxes.empty());

  // Indexes follow the gathered order, which matches the definition order. Sales' components are
  // Sales, Orders, Notes, Journal and Returns, so only Journal (index 3) is included.
  const struct {
    std::size_t writer;
    bool isExcluded;
    std::vector<bool> included;
  } expected[] = {
      {0, true, {}},
      {1, false, {false, false, false, true, false}},
      {2, true, {false, false, false}},
      {3, true, {false}},
      {4, false, {true, false, false, true}},
  };
  for (const auto& e : expected) {
    const VssWriter& writer = client->writers().at(e.writer);
    SCOPED_TRACE(ToUtf8(writer.name));
    EXPECT_EQ(writer.isExcluded, e.isExcluded);
    std::vector<bool> included;
    for (const VssComponent& component : writer.components) {
      included.push_back(component.isExplicitlyIncluded);
    }
    EXPECT_EQ(included, e.included);
  }
  // The selectable \Finance\Reports is covered by \Finance, not added.
  EXPECT_EQ(AddAgain(*client, 1, VSS_CT_DATABASE, L"", L"Finance"), VSS_E_OBJECT_ALREADY_EXISTS);
  EXPECT_EQ(AddAgain(*client, 1, VSS_CT_FILEGROUP, L"Finance", L"Reports"), S_OK);
}

TEST_F(WriterSelectionTest, ExclusionsNameWritersAndComponentsInAnyLetterCase) {
  // Excluding \Finance or its descendant leaves the writer out as a whole:
  // \Finance is top level and not selectable.
  const struct {
    std::wstring excluded;
    bool writerLeftOut;
    const wchar_t* lines;  // of the first pass, after its heading
  } cases[] = {
      {L"reports WRITER", true, L""},
      {L"{C1A55000-ABCD-0000-0000-000000000001}", true, L""},
      {InstanceIdText(1), true, L""},
      {L"REPORTS writer:\\finance\\REPORTS", true,
       L"- Component '\\Finance\\Reports' from writer 'Reports Writer' is explicitly excluded "
       L"from backup \n"},
      {ClassIdText(1) + L":\\BUDGET", false,
       L"- Component '\\Budget' from writer 'Reports Writer' is explicitly excluded from "
       L"backup \n"},
      {L"{1257A9CE-ABCD-0000-0000-000000000001}:\\finance", true,
       L"- Component '\\Finance' from writer 'Reports Writer' is explicitly excluded from "
       L"backup \n"},
      {L"Reports Writer:\\Finance\\Reports\\", false, L""},
      {L"Reports Writer:Finance\\Reports", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.excluded));
    auto client = Gathered({ReportsWriter()});
    // "Unknown Writer" is in every case's list and never adds a line, so names that match nothing
    // are passed over silently.
    client->SelectComponentsForBackup(ShadowC(), {L"Unknown Writer", c.excluded}, {});
    const std::wstring output = TakeDebugOutput();
    EXPECT_EQ(Section(output, L"Discover directly", L"Discover components"),
              std::wstring(L"Discover directly excluded components ...\n") + c.lines);
    EXPECT_EQ(client->writers()[0].isExcluded, c.writerLeftOut);
    // No "Add component" line appears exactly when the writer is left out.
    EXPECT_EQ(output.find(L"Add component") == std::wstring::npos, c.writerLeftOut);
  }
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(WriterSelectionTest, ExplicitInclusionsAreVerifiedBeforeAnythingIsAdded) {
  // The verification echoes the writer as given, in the user's letter case, then confirms it under
  // its own name.
  const std::wstring reportsSelected =
      L"- Verifing that all components of writer \"reports writer\" are included in backup "
      L"...\n"
      L"   - All components from writer \"Reports Writer\" are selected\n";
  const struct {
    std::vector<std::wstring> included;
    const wchar_t* lines;  // of the verification, after its heading
    std::uint32_t raised;
  } cases[] = {
      {{L"reports writer"}, reportsSelected.c_str(), 0},
      {{L"{C1A55000-ABCD-0000-0000-000000000001}"},
       L"- Verifing that all components of writer \"{C1A55000-ABCD-0000-0000-000000000001}\" "
       L"are included in backup ...\n"
       L"   - All components from writer \"Reports Writer\" are selected\n",
       0},
      {{L"REPORTS WRITER:\\finance\\reports", InstanceIdText(2) + L":\\journal"},
       L"- Verifing component \"REPORTS WRITER:\\finance\\reports\" ...\n"
       L"  - The component \"REPORTS WRITER:\\finance\\reports\" is selected\n"
       L"- Verifing component \"{1257a9ce-abcd-0000-0000-000000000002}:\\journal\" ...\n"
       L"  - The component \"{1257a9ce-abcd-0000-0000-000000000002}:\\journal\" is selected\n",
       0},
      {{L"Reports Writer:\\Nothing"},
       L"- Verifing component \"Reports Writer:\\Nothing\" ...\n"
       L"ERROR: The component \"Reports Writer:\\Nothing\" was not found in the writer "
       L"components list! Aborting backup ...\n"
       L"- Please check the syntax of the component name.\n",
       0x80070057},
      {{L"Sales Writer:\\Sales\\Orders"},
       L"- Verifing component \"Sales Writer:\\Sales\\Orders\" ...\n"
       L"ERROR: The component \"Sales Writer:\\Sales\\Orders\" was not found in the writer "
       L"components list! Aborting backup ...\n"
       L"- Please check the syntax of the component name.\n",
       0x80070057},
      {{L"reports writer", L"Sales Writer:\\Sales\\Notes"},
       L"- Verifing that all components of writer \"reports writer\" are included in backup "
       L"...\n"
       L"   - All components from writer \"Reports Writer\" are selected\n"
       L"- Verifing component \"Sales Writer:\\Sales\\Notes\" ...\n"
       L"ERROR: The component \"Sales Writer:\\Sales\\Notes\" was not included in the backup! "
       L"Aborting backup ...\n"
       L"- Please reveiw the component/subcomponent definitions\n"
       L"- Also, please verify list of volumes to be shadow copied.\n",
       0x80070057},
      {{L"Empty Writer"},
       L"- Verifing that all components of writer \"Empty Writer\" are included in backup "
       L"...\n"
       L"ERROR: The writer \"Empty Writer\" was not found! Aborting backup ...\n"
       L"- Please check the syntax of the writer name/id.\n",
       0x80070057},
      {{L"sales writer"},
       L"- Verifing that all components of writer \"sales writer\" are included in backup "
       L"...\n"
       L"ERROR: The writer \"Sales Writer\" has components not included in the backup! "
       L"Aborting backup ...\n"
       L"- The component \"\\Sales\" was not included in the backup.\n"
       L"- Please reveiw the component/subcomponent definitions\n"
       L"- Also, please verify list of volumes to be shadow copied.\n",
       0x80070057},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.included.back()));
    auto client = Gathered({ReportsWriter(), SalesWriter(), Writer(3, L"Empty Writer", {})});
    // A failed verification raises 0x80070057 before anything is added. Raised answers 0 when the
    // selection returns.
    EXPECT_EQ(Raised([&] { client->SelectComponentsForBackup(ShadowC(), {}, c.included); }),
              c.raised);
    const std::wstring output = TakeDebugOutput();
    EXPECT_EQ(Section(output, L"Verifying explicitly", L"Select explicitly"),
              std::wstring(L"Verifying explicitly specified writers/components ...\n") + c.lines);
    // The selection heading appears only when every entry verified.
    EXPECT_EQ(output.find(L"Select explicitly") == std::wstring::npos, c.raised != 0);
    // On success \Finance was already added by the selection. On failure nothing was added, so
    // this call succeeds.
    EXPECT_EQ(AddAgain(*client, 1, VSS_CT_DATABASE, L"", L"Finance"),
              c.raised ? S_OK : VSS_E_OBJECT_ALREADY_EXISTS);
  }
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(WriterSelectionTest, AFoundComponentIsTracedWhereItWasFound) {
  auto client = Gathered({ReportsWriter()});
  // Tracing is turned on after the gathering, so only the selection's trace lines are read.
  traceEnabled = true;
  client->SelectComponentsForBackup(ShadowC(), {}, {L"reports writer:\\FINANCE\\Reports"});
  const std::wstring output = TakeDebugOutput();
  const std::size_t found = output.find(L"] - Found component");
  ASSERT_NE(found, std::wstring::npos) << ToUtf8(output);
  // When the match lies on the first line, rfind answers npos and adding 1 wraps it to 0, so the
  // line still starts at the beginning of the output.
  const std::size_t start = output.rfind(L'\n', found) + 1;
  // The extracted line includes its closing newline, which the ends_with check below expects.
  const std::wstring line = output.substr(start, output.find(L'\n', found) + 1 - start);
  // The trace prefix names the function and the source file that wrote the line.
  EXPECT_TRUE(line.starts_with(L"[VssClient::VerifyExplicitelyIncludedComponent @ select.cpp:"))
      << ToUtf8(line);
  EXPECT_TRUE(
      line.ends_with(L"] - Found component '\\Finance\\Reports' from writer 'Reports Writer'\n"))
      << ToUtf8(line);
}

TEST_F(WriterSelectionTest, OnlyAFailedWriterThatTakesPartFailsTheStatusCheck) {
  const struct {
    const wchar_t* failing;
    bool result;
  } cases[] = {
      {L"Archive Writer", true},
      {L"Reports Writer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.failing));
    vss::WriterDefinition broken = Writer(6, L"Broken Writer", {Component(L"", L"X", true, {})});
    // A writer failing at identification fails the check in neither case. Only a writer failing at
    // preparation is told apart.
    broken.failure = vss::WriterFailure{vss::WriterPhase::kIdentify, VSS_E_WRITERERROR_TIMEOUT};
    std::vector<vss::WriterDefinition> writers = {
        ReportsWriter(), Writer(5, L"Archive Writer", {Component(L"", L"Old", true, {L"D:\\Old"})}),
        broken};
    for (vss::WriterDefinition& writer : writers) {
      if (writer.name == c.failing) {
        writer.failure =
            vss::WriterFailure{vss::WriterPhase::kPrepareBackup, VSS_E_WRITERERROR_RETRYABLE};
      }
    }
    auto client = Gathered(writers);
    client->SelectComponentsForBackup(ShadowC(), {}, {});
    // Archive Writer needs D: only, so it is excluded. The first case is therefore a failed writer
    // that does not take part.
    ASSERT_TRUE(client->writers().at(1).isExcluded);

    IVssBackupComponents* backup = client->backupComponents();
    VSS_ID setId{}, snapshotId{};
    // A set holding C: is prepared for backup, which is the phase where the failure set above
    // takes effect.
    ASSERT_EQ(backup->StartSnapshotSet(&setId), S_OK);
    std::wstring volume = VolumeOfDisk(0);
    ASSERT_EQ(backup->AddToSnapshotSet(volume.data(), GUID_NULL, &snapshotId), S_OK);
    IVssAsync* async = nullptr;
    // Finish drives the operation to its end and answers its final status.
    ASSERT_EQ(Finish(backup->PrepareForBackup(&async), &async), VSS_S_ASYNC_FINISHED);
    TakeDebugOutput();

    EXPECT_EQ(client->CheckSelectedWriterStatus(), c.result);
    const std::wstring output = TakeDebugOutput();
    // The retryable error set above is printed as 0x800423f3 with no known name, followed by the
    // writer's class and instance ids.
    const std::wstring failure =
        L"\nERROR: Selected writer 'Reports Writer' is in failed state!\n"
        L"   - Status: 7 (VSS_WS_FAILED_AT_PREPARE_BACKUP)\n"
        L"   - Writer Failure code: 0x800423f3 (<Unknown error code>)\n"
        L"   - Writer ID: {c1a55000-abcd-0000-0000-000000000001}\n"
        L"   - Instance ID: {1257a9ce-abcd-0000-0000-000000000001}\n";
    // The failure block ends the output when the check fails, and no ERROR line appears when it
    // passes.
    EXPECT_EQ(output.ends_with(failure), !c.result) << ToUtf8(output);
    EXPECT_EQ(output.find(L"ERROR") == std::wstring::npos, c.result);
  }
  EXPECT_TRUE(front_.boxes.empty());
}

}  // namespace
}  // namespace vosk::client
