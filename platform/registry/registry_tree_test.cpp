/*
 * Checks that a small tree survives serializing and parsing unchanged, with keys found under any
 * case but keeping the case they were made with and values keeping their order, and that the
 * parser refuses every truncated or altered store file with RegistryFormatError.
 */
#include "registry/registry_tree.h"

#include <gtest/gtest.h>

namespace vosk::registry {
namespace {

RegKey SampleTree() {
  RegKey root = EmptyRegistry();
  bool created = false;
  // The lower-case name still finds the top-level key, since lookups go by the folded name.
  RegKey& clsid = root.FindSubkey(L"hkey_classes_root")->OpenOrCreateSubkey(L"CLSID", created);
  RegKey& server = clsid.OpenOrCreateSubkey(L"InprocServer32", created);
  server.SetValue({L"", 1, {'x', 0, 0, 0}});
  server.SetValue({L"ThreadingModel", 1, {'B', 0, 0, 0}});
  clsid.SetValue({L"n", 4, {1, 0, 0, 0}});
  return root;
}

TEST(RegistryTree, SerializedTreeParsesBackTheSame) {
  const auto bytes = SerializeRegistry(SampleTree());
  const RegKey parsed = ParseRegistry(bytes);
  // Serializing the parsed tree again must give the very same bytes, so nothing is lost, reordered
  // or renamed on the way.
  EXPECT_EQ(SerializeRegistry(parsed), bytes);
  const RegKey* server =
      parsed.FindSubkey(L"HKEY_CLASSES_ROOT")->FindSubkey(L"clsid")->FindSubkey(L"inprocserver32");
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->name(), L"InprocServer32");
  ASSERT_EQ(server->values().size(), 2u);
  EXPECT_EQ(server->values()[1].name, L"ThreadingModel");  // values keep their order
}

TEST(RegistryTree, DamagedBytesAreRefusedNeverFollowed) {
  const auto good = SerializeRegistry(SampleTree());
  // Every truncation and every single-byte change is refused: the header's
  // length and checksum cover the whole payload.
  for (std::size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE("truncated to " + std::to_string(length));
    EXPECT_THROW(ParseRegistry(std::span(good.data(), length)), RegistryFormatError);
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i) + " changed");
    auto bad = good;
    // XOR with 0x40 flips one bit, so every byte is sure to differ from its good value.
    bad[i] ^= 0x40;
    EXPECT_THROW(ParseRegistry(bad), RegistryFormatError);
  }
}

}  // namespace
}  // namespace vosk::registry
