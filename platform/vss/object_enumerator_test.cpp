/*
 * Tests the enumerator with ThreeRecords, a fake listing whose record at index i has id i + 1 and
 * a device object ending in that number. The tests check how Next, Skip, Reset and Clone move
 * positions, and that fetched texts belong to the caller.
 */
#include "vss/object_enumerator.h"

#include <gtest/gtest.h>

#include "base/com_ptr.h"

namespace vosk::vss {
namespace {

class ThreeRecords final : public SnapshotRecords {
 public:
  std::size_t size() const override { return 3; }
  SnapshotRecord At(std::size_t index) const override {
    SnapshotRecord record;
    record.id.Data1 = static_cast<std::uint32_t>(index + 1);
    record.device_object =
        L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy" + std::to_wstring(index + 1);
    return record;
  }
};

ComPtr<IVssEnumObject> ThreeShadowCopies() {
  ComPtr<IVssEnumObject> listing;
  EXPECT_EQ(MakeSnapshotEnumerator(std::make_shared<ThreeRecords>(),
                                   reinterpret_cast<IVssEnumObject**>(listing.put_void())),
            S_OK);
  return listing;
}

// The ids of the records a Next of `count` fetches, and its result.
std::pair<std::vector<std::uint32_t>, HRESULT> Fetch(IVssEnumObject* listing, ULONG count) {
  std::vector<VSS_OBJECT_PROP> objects(count);
  ULONG fetched = 0;
  const HRESULT hr = listing->Next(count, objects.data(), &fetched);
  std::vector<std::uint32_t> ids;
  for (ULONG i = 0; i < fetched; ++i) {
    ids.push_back(objects[i].Obj.Snap.m_SnapshotId.Data1);
    // Each fetched record's texts are freed here, releasing what Next handed over.
    VssFreeSnapshotProperties(&objects[i].Obj.Snap);
  }
  return {ids, hr};
}

using Ids = std::vector<std::uint32_t>;

TEST(ObjectEnumerator, NextSkipResetAndCloneKeepTheirPlaces) {
  auto listing = ThreeShadowCopies();
  EXPECT_EQ(Fetch(listing.get(), 1), std::make_pair(Ids{1}, S_OK));
  // After fetching id 1 and skipping id 2 the position is 2, which the clone inherits; the
  // original then gets only id 3 and S_FALSE.
  EXPECT_EQ(listing->Skip(1), S_OK);
  ComPtr<IVssEnumObject> clone;
  ASSERT_EQ(listing->Clone(reinterpret_cast<IVssEnumObject**>(clone.put_void())), S_OK);
  EXPECT_EQ(Fetch(listing.get(), 2), std::make_pair(Ids{3}, S_FALSE));
  EXPECT_EQ(Fetch(clone.get(), 1), std::make_pair(Ids{3}, S_OK));  // its own place
  EXPECT_EQ(listing->Skip(5), S_FALSE);
  EXPECT_EQ(listing->Reset(), S_OK);
  EXPECT_EQ(Fetch(listing.get(), 3), std::make_pair(Ids{1, 2, 3}, S_OK));
  // The clone keeps working after the original is released because both hold the shared listing.
  listing.reset();
  EXPECT_EQ(clone->Reset(), S_OK);  // the records outlive the enumerator they came from
  EXPECT_EQ(Fetch(clone.get(), 1), std::make_pair(Ids{1}, S_OK));
}

TEST(ObjectEnumerator, TextsAreTheCallersAndAbsentOnesNull) {
  auto listing = ThreeShadowCopies();
  VSS_OBJECT_PROP object{};
  ULONG fetched = 0;
  ASSERT_EQ(listing->Next(1, &object, &fetched), S_OK);
  EXPECT_EQ(std::wstring(object.Obj.Snap.m_pwszSnapshotDeviceObject),
            L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1");
  EXPECT_EQ(object.Obj.Snap.m_pwszExposedName, nullptr);
  VssFreeSnapshotProperties(&object.Obj.Snap);
  // VssFreeSnapshotProperties nulls the pointers it frees.
  EXPECT_EQ(object.Obj.Snap.m_pwszSnapshotDeviceObject, nullptr);
  // A null output array is refused with E_POINTER before anything is fetched.
  EXPECT_EQ(listing->Next(1, nullptr, &fetched), E_POINTER);
}

}  // namespace
}  // namespace vosk::vss
