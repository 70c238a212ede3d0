// The host's writers as stored in writers.json: what is stored comes back
// field for field, the documented layout reads as documented, a document
// that breaks it is refused saying where, and a damaged file is reported
// and kept.
#include "vss/writer_definitions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "base/guid_text.h"
#include "base/utf16.h"
#include "testing/scoped_state_root.h"
#include "vss/catalogue.h"
#include "vss/testing/writer_test_util.h"

namespace vosk::vss {
namespace {

// Each test gets its own ScopedStateRoot. StateFile names writers.json under it, the file the code
// under test reads and writes.
class WriterDefinitionsTest : public ::testing::Test {
 protected:
  std::filesystem::path StateFile() const { return root_.path() / "writers.json"; }

  // Reads the stored bytes unparsed, so tests can check the file's exact text.
  std::string StoredText() const {
    std::ifstream in(StateFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Overwrites the file directly, without the lock or an atomic write, to plant a damaged
  // document.
  void DamageStateFile(const std::string& text) {
    std::ofstream(StateFile(), std::ios::binary | std::ios::trunc) << text;
  }

  // Reads through ReadWriterDefinitions, so the result also checks parsing and order, not only
  // names.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const WriterDefinition& writer : ReadWriterDefinitions()) names.push_back(writer.name);
    return names;
  }

  ScopedStateRoot root_;
};

// Reading with no file gives an empty list and does not create the file.
TEST_F(WriterDefinitionsTest, NoFileMeansNoWriters) {
  EXPECT_TRUE(ReadWriterDefinitions().empty());
  EXPECT_FALSE(std::filesystem::exists(StateFile()));
}

TEST_F(WriterDefinitionsTest, StoredWritersComeBackFieldForField) {
  // healthy gets one component named Only, so a component list is round-tripped for the second
  // writer too.
  WriterDefinition healthy = PlainWriter(2);
  healthy.components.emplace_back().name = L"Only";
  AddWriters({FullWriter(), healthy});

  const std::vector<WriterDefinition> read = ReadWriterDefinitions();
  ASSERT_EQ(read.size(), 2u);
  // Equality is the defaulted operator==, so every field, nested lists included, must survive
  // formatting and parsing.
  EXPECT_EQ(read[0], FullWriter());
  EXPECT_EQ(read[1], healthy);
  // Looks for the name's UTF-8 bytes unescaped in the file, which holds because the document is
  // dumped without escaping non-ASCII text.
  EXPECT_NE(StoredText().find("\"name\": \"Vosk Datenbank-Writer \xC3\xA4\xF0\x9F\x98\x80\""),
            std::string::npos)
      << "text is stored as UTF-8";
}

TEST_F(WriterDefinitionsTest, TheDocumentedLayoutReadsWithItsDefaults) {
  // Gives only the keys it needs and leaves the rest to their defaults. The dependency's writer_id
  // is the class id written in upper case.
  const std::vector<WriterDefinition> writers = ParseWriterDefinitions(R"({"writers": [
      {"name": "Sales Writer",
       "class_id": "{a65faa63-5ea8-4ebc-9dbd-a0c4db26912a}",
       "instance_id": "{00000001-0000-0000-0000-000000000001}",
       "components": [
         {"name": "Orders", "type": "database",
          "database_files": [{"path": "%SystemDrive%\\Data", "filespec": "*.mdf"}],
          "dependencies": [{"writer_id": "{A65FAA63-5EA8-4EBC-9DBD-A0C4DB26912A}",
                            "component_name": "Customers"}]}],
       "fail": {"phase": "prepare-snapshot"}},
      {"name": "Second", "usage": "bootable-system-state", "source": "non-transacted-db",
       "class_id": "{a65faa63-5ea8-4ebc-9dbd-a0c4db26912a}",
       "instance_id": "{00000001-0000-0000-0000-000000000002}",
       "fail": {"phase": "thaw", "hresult": "VSS_E_WRITERERROR_TIMEOUT"}}]})",
                                                                       "a test");
  ASSERT_EQ(writers.size(), 2u);
  const WriterDefinition& sales = writers[0];
  EXPECT_EQ(sales.name, L"Sales Writer");
  // FormatGuid writes upper case, whatever case was read.
  EXPECT_EQ(FormatGuid(sales.class_id), "{A65FAA63-5EA8-4EBC-9DBD-A0C4DB26912A}");
  EXPECT_EQ(sales.usage, VSS_UT_USERDATA);
  EXPECT_EQ(sales.source, VSS_ST_OTHER);
  EXPECT_TRUE(sales.excluded_files.empty());
  ASSERT_EQ(sales.components.size(), 1u);
  const WriterComponent& orders = sales.components[0];
  EXPECT_EQ(orders.logical_path, L"");
  EXPECT_EQ(orders.caption, L"");
  EXPECT_EQ(orders.type, VSS_CT_DATABASE);
  EXPECT_FALSE(orders.selectable);
  EXPECT_FALSE(orders.notify_on_backup_complete);
  EXPECT_TRUE(orders.files.empty());
  EXPECT_EQ(orders.database_files,
            (std::vector<WriterFile>{{L"%SystemDrive%\\Data", L"*.mdf", false, L""}}));
  // The upper-case id in the dependency equals the lower-case class_id, since GUIDs parse in
  // either case.
  EXPECT_EQ(orders.dependencies,
            (std::vector<WriterDependency>{{sales.class_id, L"", L"Customers"}}));
  // A fail with no hresult gets VSS_E_WRITERERROR_NONRETRYABLE.
  EXPECT_EQ(sales.failure,
            (WriterFailure{WriterPhase::kPrepareSnapshot, VSS_E_WRITERERROR_NONRETRYABLE}));

  EXPECT_EQ(writers[1].usage, VSS_UT_BOOTABLESYSTEMSTATE);
  EXPECT_EQ(writers[1].source, VSS_ST_NONTRANSACTEDDB);
  EXPECT_TRUE(writers[1].components.empty());
  // A writer error's name is accepted in place of its hex code.
  EXPECT_EQ(writers[1].failure, (WriterFailure{WriterPhase::kThaw, VSS_E_WRITERERROR_TIMEOUT}));
}

TEST_F(WriterDefinitionsTest, ADocumentThatBreaksTheLayoutIsRefusedSayingWhere) {
  // One writer, with `member` added to its object.
  const auto writer_with = [](const std::string& member) {
    // Builds a writer with only its required keys and appends `member` when it is not empty, so
    // most cases differ by one key.
    return R"({"writers": [{"name": "W", "class_id": "{11111111-2222-3333-4444-555555555555}",
               "instance_id": "{11111111-2222-3333-4444-000000000001}")" +
           (member.empty() ? "" : ", " + member) + "}]}";
  };
  // Each message need only be a substring of the full error, so the start of the usage choices or
  // of a parse_error is enough.
  const struct {
    std::string document;
    std::string message;
  } cases[] = {
      {"{ not json", "the writers of origin.json do not parse: [json.exception.parse_error"},
      {"[]", "the document: not an object"},
      {"{}", "the document: no \"writers\""},
      {R"({"writers": [], "writer": []})", "the document: unknown key \"writer\""},
      {R"({"writers": [{"class_id": "{11111111-2222-3333-4444-555555555555}"}]})",
       "writers[0]: no \"name\""},
      {writer_with(R"("usage": "daily")"),
       "writers[0]: \"usage\" is \"daily\", not one of undefined, bootable-system-state"},
      {writer_with(R"("components": [{"name": "A"}, {"name": ""}])"),
       "writers[0].components[1]: \"name\" is empty"},
      {writer_with(R"("components": [{"name": "A", "type": "folder"}])"),
       "writers[0].components[0]: \"type\" is \"folder\", not one of database, filegroup"},
      {writer_with(R"("components": [{"name": "A", "selectible": true}])"),
       "writers[0].components[0]: unknown key \"selectible\""},
      {writer_with(R"("components": [{"name": "A", "files": [{"path": "C:\\"}]}])"),
       "writers[0].components[0].files[0]: no \"filespec\""},
      {writer_with(R"("components": [{"name": "A", "files": {"path": "C:\\"}}])"),
       "writers[0].components[0]: \"files\" is not a list"},
      {writer_with(R"("components": [{"name": "A", "dependencies": [{"writer_id": "{1}",
                     "component_name": "B"}]}])"),
       "writers[0].components[0].dependencies[0]: \"writer_id\" is not a GUID: \"{1}\""},
      {writer_with(R"("components": [{"name": "A", "logical_path": "L"},
                                     {"name": "A", "logical_path": "L"}])"),
       "the writer \"W\" has two components \"A\" at the logical path \"L\""},
      {writer_with(R"("excluded_files": [{"path": "C:\\", "filespec": "*", "recursive": 1}])"),
       "writers[0].excluded_files[0]: \"recursive\" is not true or false"},
      {writer_with(R"("fail": {"phase": "defrost"})"),
       "writers[0].fail: \"phase\" is \"defrost\", not a backup phase"},
      {writer_with(R"("fail": {"phase": "freeze", "hresult": "0x00000000"})"),
       "writers[0].fail: \"hresult\" is \"0x00000000\", not a failure code"},
      {R"({"writers": [{"name": "A", "class_id": "{11111111-2222-3333-4444-555555555555}",
                        "instance_id": "{11111111-2222-3333-4444-000000000001}"},
                       {"name": "B", "class_id": "{11111111-2222-3333-4444-555555555555}",
                        "instance_id": "{11111111-2222-3333-4444-000000000001}"}]})",
       "two writers have the instance id {11111111-2222-3333-4444-000000000001} (the second is "
       "\"B\")"},
  };
  // Each row must throw WriterDefinitionError; any other exception escapes the loop and fails the
  // test.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.document);
    try {
      (void)ParseWriterDefinitions(row.document, "origin.json");
      ADD_FAILURE() << "accepted";
    } catch (const WriterDefinitionError& error) {
      EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
  }
}

TEST_F(WriterDefinitionsTest, FailureCodesAreHexadecimalFailuresOrWriterErrorNames) {
  const struct {
    std::string text;
    std::optional<HRESULT> code;
  } cases[] = {
      {"0x800423F3", VSS_E_WRITERERROR_RETRYABLE},
      {"0x800423f0", VSS_E_WRITERERROR_INCONSISTENTSNAPSHOT},
      {"VSS_E_WRITERERROR_OUTOFRESOURCES", VSS_E_WRITERERROR_OUTOFRESOURCES},
      {"0x80004005", E_FAIL},
      {"0x00000001", std::nullopt},
      {"0x7FFFFFFF", std::nullopt},
      {"800423F3", std::nullopt},
      {"0x", std::nullopt},
      {"0x1800423F3", std::nullopt},
      {"0x800423F3 ", std::nullopt},
      {"vss_e_writererror_timeout", std::nullopt},
  };
  // The rows cover the length bounds ("0x" is too short, "0x1800423F3" is one digit too long), a
  // missing prefix, trailing text, success codes and a name in the wrong case.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TryWriterFailureFromText(row.text), row.code);
  }
  // Formatting gives upper case with all eight digits.
  EXPECT_EQ(WriterFailureText(VSS_E_WRITERERROR_NONRETRYABLE), "0x800423F4");
}

TEST_F(WriterDefinitionsTest, ADamagedFileIsReportedByNameAndNeverRewritten) {
  AddWriters({PlainWriter(1)});
  // Keeping only the first 40 characters leaves the JSON unterminated.
  const std::string damaged = StoredText().substr(0, 40);
  DamageStateFile(damaged);

  const std::string expected = "the writers of " + StateFile().string() + " do not parse";
  // A read and three kinds of change each have to refuse the damaged file with the same advice.
  const std::function<void()> uses[] = {
      [] { (void)ReadWriterDefinitions(); },
      [] { AddWriters({PlainWriter(2)}); },
      [] { RemoveAllWriters(); },
      [] { SetWriterFailure(L"Writer 1", std::nullopt); },
  };
  for (const auto& use : uses) {
    try {
      use();
      ADD_FAILURE() << "the damaged file was accepted";
    } catch (const WriterDefinitionError& error) {
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("left as it is"), std::string::npos);
    }
  }
  // None of the attempts rewrote the file.
  EXPECT_EQ(StoredText(), damaged);
}

TEST_F(WriterDefinitionsTest, ADuplicateInstanceIdIsRefusedAndNothingOfItsBatchAdded) {
  AddWriters({PlainWriter(1)});
  WriterDefinition again = PlainWriter(3);
  again.instance_id = PlainWriter(1).instance_id;
  // PlainWriter(2) is valid, but it shares its batch with the duplicate, and the call throws
  // before anything is written.
  EXPECT_THROW(AddWriters({PlainWriter(2), again}), WriterDefinitionError);
  // Only the first add is stored.
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"Writer 1"});
}

TEST_F(WriterDefinitionsTest, ChangesNameWritersByNameOrByInstanceId) {
  // twin shares Writer 1's name but keeps its own instance id, so the name selects both while an
  // id selects one.
  WriterDefinition twin = PlainWriter(2);
  twin.name = L"Writer 1";
  AddWriters({PlainWriter(1), twin, PlainWriter(3)});

  const WriterFailure freeze{WriterPhase::kFreeze, VSS_E_WRITERERROR_TIMEOUT};
  SetWriterFailure(L"Writer 1", freeze);
  std::vector<WriterDefinition> writers = ReadWriterDefinitions();
  EXPECT_EQ(writers[0].failure, freeze);
  EXPECT_EQ(writers[1].failure, freeze);
  EXPECT_EQ(writers[2].failure, std::nullopt);

  // Instance ids are read in either case.
  std::string instance = FormatGuid(PlainWriter(2).instance_id);
  // Lowercases the id text to show that a writer can be named by its instance id in either case.
  for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  SetWriterFailure(FromUtf8(instance), std::nullopt);
  writers = ReadWriterDefinitions();
  EXPECT_EQ(writers[0].failure, freeze);
  EXPECT_EQ(writers[1].failure, std::nullopt);

  // The name removes both Writer 1 and twin, leaving Writer 3.
  RemoveWriters(L"Writer 1");
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"Writer 3"});
  try {
    // Nothing of that name is left, so RequireNamed throws with the exact message checked below.
    RemoveWriters(L"Writer 1");
    ADD_FAILURE() << "removed a writer the host does not have";
  } catch (const WriterDefinitionError& error) {
    EXPECT_STREQ(error.what(), "the host has no writer \"Writer 1\"");
  }
  // Names compare exactly, so a lower-case first letter matches no writer.
  EXPECT_THROW(SetWriterFailure(L"writer 3", freeze), WriterDefinitionError) << "names are exact";

  // Afterwards the file holds an empty list, and reading it gives no writers.
  RemoveAllWriters();
  EXPECT_TRUE(ReadWriterDefinitions().empty());
}

}  // namespace
}  // namespace vosk::vss
