/*
 * Implements IVssEnumObject over a Listing that knows its size and fills one VSS_OBJECT_PROP by
 * index, with one listing for shadow copies and one for providers. ObjectEnumerator keeps only a
 * position under its mutex and shares the immutable listing through a shared_ptr, so Clone needs
 * only the position. Next has the listing fill each object as it is fetched, putting every text in
 * task memory the caller then owns. Each COM method runs inside ComBoundary and first answers any
 * fault a test armed on it.
 */
#include "vss/object_enumerator.h"

#include <memory>
#include <mutex>
#include <new>

#include "base/com_object.h"
#include "base/scope_guard.h"
#include "com/com_boundary.h"
#include "vss/call_fault_points.h"
#include "vss/provider_registry.h"
#include "vss/system_provider.h"

namespace vosk::vss {
namespace {

HRESULT CopyProviderRecord(const ProviderRecord& record, VSS_PROVIDER_PROP& prop) {
  prop = VSS_PROVIDER_PROP{};
  prop.m_ProviderId = record.id;
  prop.m_eProviderType = record.type;
  prop.m_ProviderVersionId = record.version_id;
  prop.m_ClassId = record.class_id;
  prop.m_pwszProviderName = TaskText(record.name);
  prop.m_pwszProviderVersion = TaskText(record.version);
  // Both texts are freed, whichever was allocated, and prop is cleared again, so the caller holds
  // nothing after E_OUTOFMEMORY.
  if (prop.m_pwszProviderName == nullptr || prop.m_pwszProviderVersion == nullptr) {
    CoTaskMemFree(prop.m_pwszProviderName);
    CoTaskMemFree(prop.m_pwszProviderVersion);
    prop = VSS_PROVIDER_PROP{};
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// What an enumerator lists, each object filled in as it is fetched.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual std::size_t size() const = 0;
  virtual HRESULT Fill(std::size_t index, VSS_OBJECT_PROP& object) const = 0;
};

class SnapshotListing final : public Listing {
 public:
  explicit SnapshotListing(std::shared_ptr<const SnapshotRecords> records)
      : records_(std::move(records)) {}
  std::size_t size() const override { return records_->size(); }
  HRESULT Fill(std::size_t index, VSS_OBJECT_PROP& object) const override {
    object.Type = VSS_OBJECT_SNAPSHOT;
    return CopySnapshotRecord(records_->At(index), object.Obj.Snap);
  }

 private:
  const std::shared_ptr<const SnapshotRecords> records_;
};

class ProviderListing final : public Listing {
 public:
  explicit ProviderListing(std::vector<ProviderRecord> records) : records_(std::move(records)) {}
  std::size_t size() const override { return records_.size(); }
  HRESULT Fill(std::size_t index, VSS_OBJECT_PROP& object) const override {
    object.Type = VSS_OBJECT_PROVIDER;
    return CopyProviderRecord(records_[index], object.Obj.Prov);
  }

 private:
  const std::vector<ProviderRecord> records_;
};

// The listing is shared by clones, each with its own position.
class ObjectEnumerator final : public ComObject<IVssEnumObject> {
 public:
  ObjectEnumerator(std::shared_ptr<const Listing> records, std::size_t position)
      : ComObject(&IID_IVssEnumObject), records_(std::move(records)), position_(position) {}

  // S_OK when `count` records were fetched, S_FALSE when fewer were left.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VSS_OBJECT_PROP* records, ULONG* fetched) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssEnumObject::Next", fetched)) return *fault;
      if (records == nullptr || fetched == nullptr) return E_POINTER;
      *fetched = 0;
      std::lock_guard guard(mutex_);
      while (*fetched < count && position_ < records_->size()) {
        VSS_OBJECT_PROP& out = records[*fetched];
        // Each slot is cleared before filling, and the position and count advance only after Fill
        // succeeds. A failed record can therefore be fetched again, and *fetched counts only
        // objects the caller must free.
        out = VSS_OBJECT_PROP{};
        if (const HRESULT hr = records_->Fill(position_, out); FAILED(hr)) return hr;
        ++position_;
        ++*fetched;
      }
      return *fetched == count ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssEnumObject::Skip")) return *fault;
      std::lock_guard guard(mutex_);
      // position_ never passes size(), so left cannot wrap. Example: size 3 at position 1 with
      // Skip(5) leaves 2, moves to 3 and returns S_FALSE.
      const std::size_t left = records_->size() - position_;
      position_ += std::min<std::size_t>(count, left);
      return count <= left ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssEnumObject::Reset")) return *fault;
      std::lock_guard guard(mutex_);
      position_ = 0;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Clone(IVssEnumObject** clone) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssEnumObject::Clone", clone)) return *fault;
      if (clone == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      *clone = new (std::nothrow) ObjectEnumerator(records_, position_);
      return *clone == nullptr ? E_OUTOFMEMORY : S_OK;
    });
  }

 private:
  const std::shared_ptr<const Listing> records_;
  std::mutex mutex_;
  // The index of the next record Next returns; it is the enumerator's only mutable state.
  std::size_t position_;  // GUARDED_BY(mutex_)
};

HRESULT MakeEnumerator(std::shared_ptr<const Listing> listing, IVssEnumObject** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  *enumerator = new ObjectEnumerator(std::move(listing), 0);
  return S_OK;
}

}  // namespace

VSS_PWSZ TaskText(const std::wstring& text) {
  // Room for the terminator too, so an empty text still becomes a one-character block.
  auto* copy = static_cast<VSS_PWSZ>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

HRESULT CopySnapshotRecord(const SnapshotRecord& record, VSS_SNAPSHOT_PROP& prop) {
  prop = VSS_SNAPSHOT_PROP{};
  prop.m_SnapshotId = record.id;
  prop.m_SnapshotSetId = record.set_id;
  prop.m_lSnapshotsCount = record.set_count;
  prop.m_ProviderId = record.provider_id;
  prop.m_lSnapshotAttributes = record.attributes;
  prop.m_tsCreationTimestamp = record.created;
  prop.m_eStatus = record.state;
  // If any text fails, the guard frees the texts already made; Cancel hands them to the caller on
  // success.
  ScopeGuard undo([&] { VssFreeSnapshotProperties(&prop); });
  const struct {
    VSS_PWSZ& field;
    const std::wstring& text;
  } texts[] = {{prop.m_pwszSnapshotDeviceObject, record.device_object},
               {prop.m_pwszOriginalVolumeName, record.original_volume},
               {prop.m_pwszOriginatingMachine, record.originating_machine},
               {prop.m_pwszServiceMachine, record.service_machine},
               {prop.m_pwszExposedName, record.exposed_name},
               {prop.m_pwszExposedPath, record.exposed_path}};
  for (const auto& text : texts) {
    // Windows leaves a text that is not there null: an unexposed shadow
    // copy has no exposed name.
    if (text.text.empty()) continue;
    text.field = TaskText(text.text);
    if (text.field == nullptr) return E_OUTOFMEMORY;
  }
  undo.Cancel();
  return S_OK;
}

HRESULT ListProviderRecords(std::vector<ProviderRecord>& records) {
  std::vector<RegisteredProvider> registered;
  if (const HRESULT hr = ListProviders(registered); FAILED(hr)) return hr;
  // The system provider comes first, ahead of the registered ones, and only once listing has
  // succeeded.
  records.push_back(SystemProviderRecord());
  for (const RegisteredProvider& provider : registered) {
    records.push_back({provider.id, provider.name, provider.type, provider.version,
                       provider.version_id, provider.class_id});
  }
  return S_OK;
}

HRESULT MakeSnapshotEnumerator(std::shared_ptr<const SnapshotRecords> records,
                               IVssEnumObject** enumerator) {
  return MakeEnumerator(std::make_shared<SnapshotListing>(std::move(records)), enumerator);
}

HRESULT MakeProviderEnumerator(std::vector<ProviderRecord> records, IVssEnumObject** enumerator) {
  return MakeEnumerator(std::make_shared<ProviderListing>(std::move(records)), enumerator);
}

}  // namespace vosk::vss
