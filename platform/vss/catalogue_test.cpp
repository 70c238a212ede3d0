// The catalogue file's reading: what it holds, numbers it cannot hold
// refused as a damaged file, and a process that keeps what it parsed still
// seeing the file as it is now.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "testing/scoped_state_root.h"
#include "vss/catalogue_format.h"

namespace vosk::vss {
namespace {

std::vector<ShadowCopy> Parse(const std::string& text) {
  std::istringstream stream(text);
  return ParseCatalogue(stream, "/root/vss-catalogue.json");
}

std::string Catalogue(const std::string& created, const std::string& attributes = "25",
                      const std::string& owner_pid = "42") {
  return R"({"shadow_copies": [{"id": "{3F1D0C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6}",
    "set_id": "{11111111-2222-3333-4444-555555555555}",
    "provider_id": "{87FFC00D-0203-437E-9877-7ECE1B2DE82E}",
    "original": "\\\\.\\physicaldrive1", "snapshot_disk": "\\\\.\\physicaldrive4",
    "created": )" +
         created + R"(, "attributes": )" + attributes + R"(, "owner_pid": )" + owner_pid +
         R"(, "owner_start_ticks": 18446744073709551615}]})";
}

TEST(Catalogue, ReadsWhatItHolds) {
  const auto copies = Parse(Catalogue("-9223372036854775808", "4294967295"));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].created, INT64_MIN);
  EXPECT_EQ(copies[0].attributes, 0xFFFFFFFFu);
  ASSERT_TRUE(copies[0].owner);
  EXPECT_EQ(copies[0].owner->pid, 42);
  EXPECT_EQ(copies[0].owner->start_ticks, UINT64_MAX);
  EXPECT_EQ(copies[0].snapshot_disk, "\\\\.\\physicaldrive4");
}

// One entry of Catalogue("1") without its closing brace, for members to
// be added.
std::string OpenEntry() {
  const std::string entry = Catalogue("1").substr(std::string(R"({"shadow_copies": [)").size());
  return entry.substr(0, entry.size() - std::string("}]}").size());
}

std::string TextOf(const std::vector<ShadowCopy>& copies) {
  std::string text;
  WriteCatalogueText(copies, [&](std::string_view piece) { text += piece; });
  return text;
}

void ExpectRefused(const std::string& text, const std::string& message) {
  SCOPED_TRACE(text);
  try {
    Parse(text);
    ADD_FAILURE() << "accepted";
  } catch (const CatalogueError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("/root/vss-catalogue.json does not parse"), std::string::npos) << what;
    EXPECT_NE(what.find(message), std::string::npos) << what;
  }
}

// A number its field cannot hold is a damaged file, not a number cut to
// fit (or, for a fraction out of range, no number at all).
TEST(Catalogue, NumbersTheirFieldsCannotHoldAreRefused) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {Catalogue("173333333333333364576001"), "the field created 1.7333333333333336e+23 is not"},
      {Catalogue("9223372036854775808"), "the field created 9223372036854775808 is not"},
      {Catalogue("1.5"), "the field created 1.5 is not"},
      {Catalogue("0", "4294967296"), "the field attributes 4294967296 is not"},
      {Catalogue("0", "-1"), "the field attributes -1 is not"},
      {Catalogue("0", "25", "1e300"), "the field owner_pid 1e+300 is not"},
      {Catalogue("\"12\""), "the field created is a text"},
  };
  for (const auto& c : cases) ExpectRefused(c.text, c.message);
}

// The reader goes an entry at a time, so the document's shape is checked
// as it goes: nothing of another shape passes for a catalogue.
TEST(Catalogue, DocumentsOfAnotherShapeAreRefused) {
  const std::string open_entry = OpenEntry();
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "parse error"},
      {R"({"shadow_copies": [)", "parse error"},
      {R"([{"shadow_copies": []}])", "the document is not an object"},
      {R"("shadow_copies")", "the document is not an object"},
      {R"({"copies": []})", "the member shadow_copies is missing"},
      {R"({"shadow_copies": {}})", "shadow_copies is not an array"},
      {R"({"shadow_copies": 3})", "shadow_copies is not an array"},
      {R"({"shadow_copies": [3]})", "an entry of shadow_copies is not an object"},
      {R"({"shadow_copies": [[]]})", "an entry of shadow_copies is not an object"},
      {R"({"shadow_copies": [{}]})", "the field id is missing"},
      {"{\"shadow_copies\": [" + open_entry + R"(, "original": {"disk": 1}}]})",
       "the field original is not a text"},
      {"{\"shadow_copies\": [" + open_entry + R"(, "set_id": "{1}"}]})",
       "the field set_id is not a GUID"},
      {"{\"shadow_copies\": [" + open_entry + R"(}]} x)", "parse error"},
  };
  for (const auto& c : cases) ExpectRefused(c.text, c.message);
}

// Members of other names, at any depth, are passed over; of a member named
// twice the last counts.
TEST(Catalogue, OtherMembersArePassedOver) {
  const std::string open_entry = OpenEntry();
  const auto copies =
      Parse(R"({"note": {"shadow_copies": 1, "list": [[], {}]}, "shadow_copies": [)" + open_entry +
            R"(, "extra": [{"created": 7}], "created": 99}], "more": null})");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].created, 99);
  EXPECT_EQ(copies[0].original, "\\\\.\\physicaldrive1");
  EXPECT_TRUE(Parse(R"({"shadow_copies": []})").empty());
  EXPECT_TRUE(Parse(R"({"shadow_copies": [)" + open_entry + R"(}], "shadow_copies": []})").empty());
}

// The file is written an entry at a time in the layout of the whole
// document printed with an indent of one, as a person reading or editing
// it has always found it, and what is written reads back the same.
TEST(Catalogue, TextIsTheWholeDocumentsLayoutAndReadsBack) {
  std::vector<ShadowCopy> copies = Parse(Catalogue("5"));
  copies.push_back(copies.front());
  copies.back().owner.reset();
  copies.back().exposed_name = "E:\\ \"quoted\" \x01";
  const std::vector<ShadowCopy> many(400, copies.back());  // written in several pieces
  for (const auto& written : {std::vector<ShadowCopy>{}, copies, many}) {
    const std::string text = TextOf(written);
    EXPECT_EQ(text, nlohmann::json::parse(text).dump(1) + "\n");
    const auto read = Parse(text);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].exposed_name, written[i].exposed_name);
      EXPECT_EQ(read[i].owner, written[i].owner);
      EXPECT_EQ(TextOf({read[i]}), TextOf({written[i]}));
    }
  }
}

// What this process parsed or wrote is kept; a file changed by hand in
// place behind it is read again, and a damaged one is reported each time
// and never written over, until it is mended.
TEST(Catalogue, ReadersSeeTheFileAsItIsNow) {
  const ScopedStateRoot root;
  const std::filesystem::path file = root.path() / "vss-catalogue.json";
  ChangeCatalogue([](std::vector<ShadowCopy>& copies) {
    copies.push_back(Parse(Catalogue("100")).front());
    return true;
  });
  ASSERT_EQ(ReadCatalogue()->size(), 1u);
  EXPECT_EQ(ReadCatalogue()->front().created, 100);

  const auto edit = [&](const std::string& text) { std::ofstream(file) << text; };
  edit(Catalogue("1700000000"));
  EXPECT_EQ(ReadCatalogue()->front().created, 1700000000);

  edit("not json");
  EXPECT_THROW(ReadCatalogue(), CatalogueError);
  EXPECT_THROW(ChangeCatalogue([](std::vector<ShadowCopy>&) { return true; }), CatalogueError);
  EXPECT_THROW(ReadCatalogue(), CatalogueError);
  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not json");

  edit(R"({"shadow_copies": []})");
  EXPECT_TRUE(ReadCatalogue()->empty());
  std::filesystem::remove(file);
  EXPECT_TRUE(ReadCatalogue()->empty());
}

}  // namespace
}  // namespace vosk::vss
