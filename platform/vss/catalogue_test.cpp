// The catalogue file's reading: what it holds, numbers it cannot hold
// refused as a damaged file, and a process that keeps what it parsed still
// seeing the file as it is now.
#include "vss/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/scoped_state_root.h"

namespace vosk::vss {
namespace {

std::vector<ShadowCopy> Parse(const std::string& text) {
  return ParseCatalogue({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                        "/root/vss-catalogue.json");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const CatalogueError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find("/root/vss-catalogue.json does not parse"), std::string::npos) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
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
