// Many shadow copies in the stand-in's catalogue without making each: the
// benchmarks copy one real record, made through the service and the
// provider, with ids of its own for each copy.
#pragma once

#include <functional>

#include "vss/catalogue.h"

namespace vosk::bench {

// Adds `count` copies of the first shadow copy in the current state root's
// catalogue, each with a shadow copy id and a set id of its own and created
// a second after the one before; `adjust`, when given, changes each copy
// before it is stored (to make it another volume's, say).
void CopyInCatalogue(int count, const std::function<void(vss::ShadowCopy&)>& adjust = {});

}  // namespace vosk::bench
