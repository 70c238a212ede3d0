// The one owner of a VDS_LUN_INFORMATION and every block it points to, as
// VSS hands such records to providers: every block is from the COM task
// allocator. The free functions work on records the caller does not own as
// a LunInformation (those VSS passes to a provider).
// Thread-safety: none; a record belongs to one thread at a time.
#pragma once

#include <optional>

#include "vosk_platform.h"

namespace vosk {

// A task-allocated copy of `text`, or none for none or when the task
// allocator has no room.
[[nodiscard]] char* CoTaskStrDup(const char* text);

// Releases every task-allocated block of `info` and clears its pointers and
// counts; the other fields keep their values.
void FreeLunInformation(VDS_LUN_INFORMATION& info);

enum class Interconnects { kCopy, kLeaveOut };

// Copies `source` into `destination`, releasing what `destination` held.
// The copy is built in a zeroed record whose pointers are stored only once
// their blocks were allocated, so a failed copy never shares a block with
// `source`: false, with `destination` released, when the task allocator has
// no room.
[[nodiscard]] bool CopyLunInformation(VDS_LUN_INFORMATION& destination,
                                      const VDS_LUN_INFORMATION& source,
                                      Interconnects interconnects);

class LunInformation {
 public:
  LunInformation();
  ~LunInformation();
  LunInformation(LunInformation&& other) noexcept;
  LunInformation& operator=(LunInformation&& other) noexcept;
  LunInformation(const LunInformation&) = delete;
  LunInformation& operator=(const LunInformation&) = delete;

  VDS_LUN_INFORMATION& get() { return info_; }
  const VDS_LUN_INFORMATION& get() const { return info_; }

  // A deep copy, interconnects included; none when the allocator is full.
  std::optional<LunInformation> TryClone() const;
  // The same; throws std::bad_alloc when the allocator is full.
  LunInformation Clone() const;
  // Releases every block and clears the whole record.
  void Reset();

 private:
  VDS_LUN_INFORMATION info_;
};

}  // namespace vosk
