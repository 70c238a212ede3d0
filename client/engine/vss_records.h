// Owners of the records VSS hands out with texts in task memory, so that
// every way out of an operation frees them. Thread-safety: as a value.
#pragma once

#include "vosk_platform.h"

namespace vosk::client {

// One shadow copy's properties; freed with VSS's routine for them.
class SnapshotProperties {
 public:
  SnapshotProperties() = default;
  ~SnapshotProperties() { VssFreeSnapshotProperties(&prop_); }
  SnapshotProperties(const SnapshotProperties&) = delete;
  SnapshotProperties& operator=(const SnapshotProperties&) = delete;

  VSS_SNAPSHOT_PROP* out() { return &prop_; }
  const VSS_SNAPSHOT_PROP& get() const { return prop_; }

 private:
  VSS_SNAPSHOT_PROP prop_{};
};

// One provider's properties; its two texts are freed with it.
class ProviderProperties {
 public:
  ProviderProperties() = default;
  ~ProviderProperties() { Clear(); }
  ProviderProperties(const ProviderProperties&) = delete;
  ProviderProperties& operator=(const ProviderProperties&) = delete;

  // Takes over `prop` and its texts; what was held is freed.
  void Adopt(const VSS_PROVIDER_PROP& prop) {
    Clear();
    prop_ = prop;
  }
  const VSS_PROVIDER_PROP& get() const { return prop_; }

 private:
  void Clear() {
    CoTaskMemFree(prop_.m_pwszProviderName);
    CoTaskMemFree(prop_.m_pwszProviderVersion);
    prop_ = {};
  }

  VSS_PROVIDER_PROP prop_{};
};

// One record fetched from an enumerator, of either kind.
class ObjectProperties {
 public:
  ObjectProperties() = default;
  ~ObjectProperties() { Free(); }
  ObjectProperties(const ObjectProperties&) = delete;
  ObjectProperties& operator=(const ObjectProperties&) = delete;

  // Where Next writes the record; the one held before is freed first.
  VSS_OBJECT_PROP* out() {
    Free();
    return &prop_;
  }
  const VSS_OBJECT_PROP& get() const { return prop_; }

  // Hands the provider record, texts included, to `owner`.
  void GiveProviderTo(ProviderProperties& owner) {
    owner.Adopt(prop_.Obj.Prov);
    prop_ = {};
  }

 private:
  void Free() {
    if (prop_.Type == VSS_OBJECT_SNAPSHOT) {
      VssFreeSnapshotProperties(&prop_.Obj.Snap);
    } else if (prop_.Type == VSS_OBJECT_PROVIDER) {
      CoTaskMemFree(prop_.Obj.Prov.m_pwszProviderName);
      CoTaskMemFree(prop_.Obj.Prov.m_pwszProviderVersion);
    }
    prop_ = {};
  }

  VSS_OBJECT_PROP prop_{};
};

}  // namespace vosk::client
