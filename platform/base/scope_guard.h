// ScopeGuard: runs an undo action when it goes, unless cancelled once every
// step of a multi-step change has succeeded. Both targets.
// Thread-safety: as the action's.
#pragma once

#include <utility>

namespace vosk {

template <typename Undo>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Undo undo) : undo_(std::move(undo)) {}
  ~ScopeGuard() {
    if (armed_) undo_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void Cancel() { armed_ = false; }

 private:
  Undo undo_;
  bool armed_ = true;
};

}  // namespace vosk
