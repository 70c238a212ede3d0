// Work run in several processes at once, for the tests of files and stores
// that processes share: each child runs the body with its index and ends
// with its answer; the call waits for every child.
#pragma once

#include <functional>

namespace vosk {

// Forks `count` children, each running `body(index)`; true when every child
// was made and its body answered true.
bool RunInProcesses(int count, const std::function<bool(int index)>& body);

}  // namespace vosk
