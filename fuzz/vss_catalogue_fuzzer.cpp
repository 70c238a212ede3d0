// The stand-in VSS service's catalogue, vss-catalogue.json: ParseCatalogue
// over the fuzzer's bytes, and when they parse, the catalogue read from its
// file, rewritten by a change and read again: what the service reads it
// must be able to write back unchanged.
#include <sstream>
#include <string>

#include "base/guid_text.h"
#include "fuzz/scratch_root.h"
#include "vss/catalogue_format.h"

namespace {

using vosk::vss::ShadowCopy;

bool Same(const ShadowCopy& a, const ShadowCopy& b) {
  return IsEqualGUID(a.id, b.id) && IsEqualGUID(a.set_id, b.set_id) &&
         IsEqualGUID(a.provider_id, b.provider_id) && a.original == b.original &&
         a.snapshot_disk == b.snapshot_disk && a.created == b.created &&
         a.attributes == b.attributes && a.exposed_name == b.exposed_name &&
         a.exposed_path == b.exposed_path && a.original_volume == b.original_volume &&
         a.owner == b.owner;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ShadowCopy> copies;
  try {
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    copies = vosk::vss::ParseCatalogue(text, "vss-catalogue.json");
  } catch (const vosk::vss::CatalogueError&) {
    return 0;
  }
  for (const ShadowCopy& copy : copies) {
    (void)vosk::FormatGuid(copy.id);
    if (copy.owner) (void)vosk::vss::IsRunning(*copy.owner);
  }
  vosk::fuzz::PutFile("vss-catalogue.json", {data, size});
  if (vosk::vss::ReadCatalogue()->size() != copies.size()) __builtin_trap();
  vosk::vss::ChangeCatalogue([](std::vector<ShadowCopy>&) { return true; });
  const std::vector<ShadowCopy> again = *vosk::vss::ReadCatalogue();
  if (again.size() != copies.size()) __builtin_trap();
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (!Same(copies[i], again[i])) __builtin_trap();
  }
  return 0;
}
