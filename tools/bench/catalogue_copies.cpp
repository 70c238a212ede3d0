/*
 * Appends copies of the catalogue's first shadow copy within one ChangeCatalogue edit, each given
 * distinct ids by XORing Data1 with its index.
 */
#include "tools/bench/catalogue_copies.h"

#include <cstdint>
#include <vector>

namespace vosk::bench {

void CopyInCatalogue(int count, const std::function<void(vss::ShadowCopy&)>& adjust) {
  vss::ChangeCatalogue([&](std::vector<vss::ShadowCopy>& copies) {
    const vss::ShadowCopy model = copies.front();
    for (int i = 1; i <= count; ++i) {
      vss::ShadowCopy copy = model;
      // XOR with a distinct nonzero i gives each copy a Data1 unlike the model's and every other
      // copy's.
      copy.id.Data1 = model.id.Data1 ^ static_cast<std::uint32_t>(i);
      copy.set_id.Data1 = model.set_id.Data1 ^ static_cast<std::uint32_t>(i);
      copy.created += i;
      if (adjust) adjust(copy);
      copies.push_back(copy);
    }
    return true;
  });
}

}  // namespace vosk::bench
