// A hardware provider of the tests' own, for what the VSS service does to a
// provider: registered with COM (CoRegisterClassObject, as a DLL's class
// object would be found) and with the stand-in VSS service in place of every
// other provider while it lives. Each object it makes records the calls the
// service makes of it, in order, and answers as the test's script says:
// a code per method, an action run at the start of a call (a clock moved
// on, a disk shown to the host), whether it supports the LUNs, and how it
// describes a snapshot LUN. The objects share the script, which lives as
// long as the last of them: the service may keep a provider loaded past the
// test that registered it. Thread-safe: the service calls from its own
// threads while the test reads the record.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vosk_platform.h"
#include "vss/provider_registry.h"

namespace vosk::vss {

struct ProviderScript {
  std::mutex mutex;
  std::vector<std::string> calls;                        // GUARDED_BY(mutex)
  std::map<std::string, HRESULT> answers;                // S_OK when absent
  std::map<std::string, std::function<void()>> actions;  // run as the call begins
  bool supports_luns = true;                             // AreLunsSupported's answer
  std::string refused_vendor;    // a make of disk AreLunsSupported refuses whatever the above
  bool recognises_disks = true;  // FillInLunInfo's answer
  // Describes the snapshot LUN of one source in GetTargetLuns; absent:
  // the destination is left empty (a snapshot LUN that never arrives).
  std::function<void(VDS_LUN_INFORMATION& destination)> describe_target;

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  void ClearCalls() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
  // Records `call`, runs its action and answers its code.
  HRESULT Called(const std::string& call) {
    std::function<void()> action;
    HRESULT answer = S_OK;
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      if (const auto found = actions.find(call); found != actions.end()) action = found->second;
      if (const auto found = answers.find(call); found != answers.end()) answer = found->second;
    }
    if (action) action();
    return answer;
  }
};

class RecordingProvider final : public IVssHardwareSnapshotProvider,
                                public IVssProviderCreateSnapshotSet,
                                public IVssProviderNotifications {
 public:
  explicit RecordingProvider(std::shared_ptr<ProviderScript> script) : script_(std::move(script)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IVssHardwareSnapshotProvider)) {
      *object = static_cast<IVssHardwareSnapshotProvider*>(this);
    } else if (IsEqualIID(iid, IID_IVssProviderCreateSnapshotSet)) {
      *object = static_cast<IVssProviderCreateSnapshotSet*>(this);
    } else if (IsEqualIID(iid, IID_IVssProviderNotifications)) {
      *object = static_cast<IVssProviderNotifications*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    std::lock_guard lock(references_mutex_);
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = 0;
    {
      std::lock_guard lock(references_mutex_);
      left = --references_;
    }
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE AreLunsSupported(LONG, LONG, VSS_PWSZ*, VDS_LUN_INFORMATION* luns,
                                             BOOL* supported) override {
    const HRESULT hr = script_->Called("AreLunsSupported");
    const bool refused =
        luns[0].m_szVendorId != nullptr && script_->refused_vendor == luns[0].m_szVendorId;
    *supported = script_->supports_luns && !refused ? TRUE : FALSE;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE FillInLunInfo(VSS_PWSZ, VDS_LUN_INFORMATION*,
                                          BOOL* supported) override {
    const HRESULT hr = script_->Called("FillInLunInfo");
    *supported = script_->recognises_disks ? TRUE : FALSE;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE BeginPrepareSnapshot(VSS_ID, VSS_ID, LONG, LONG, VSS_PWSZ*,
                                                 VDS_LUN_INFORMATION*) override {
    return script_->Called("BeginPrepareSnapshot");
  }
  HRESULT STDMETHODCALLTYPE GetTargetLuns(LONG count, VSS_PWSZ*, VDS_LUN_INFORMATION*,
                                          VDS_LUN_INFORMATION* destinations) override {
    const HRESULT hr = script_->Called("GetTargetLuns");
    if (script_->describe_target) {
      for (LONG i = 0; i < count; ++i) script_->describe_target(destinations[i]);
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LocateLuns(LONG, VDS_LUN_INFORMATION*) override {
    return script_->Called("LocateLuns");
  }
  HRESULT STDMETHODCALLTYPE OnLunEmpty(VSS_PWSZ, VDS_LUN_INFORMATION*) override {
    return script_->Called("OnLunEmpty");
  }

  HRESULT STDMETHODCALLTYPE EndPrepareSnapshots(VSS_ID) override {
    return script_->Called("EndPrepareSnapshots");
  }
  HRESULT STDMETHODCALLTYPE PreCommitSnapshots(VSS_ID) override {
    return script_->Called("PreCommitSnapshots");
  }
  HRESULT STDMETHODCALLTYPE CommitSnapshots(VSS_ID) override {
    return script_->Called("CommitSnapshots");
  }
  HRESULT STDMETHODCALLTYPE PostCommitSnapshots(VSS_ID, LONG) override {
    return script_->Called("PostCommitSnapshots");
  }
  HRESULT STDMETHODCALLTYPE PreFinalCommitSnapshots(VSS_ID) override {
    return script_->Called("PreFinalCommitSnapshots");
  }
  HRESULT STDMETHODCALLTYPE PostFinalCommitSnapshots(VSS_ID) override {
    return script_->Called("PostFinalCommitSnapshots");
  }
  HRESULT STDMETHODCALLTYPE AbortSnapshots(VSS_ID) override {
    return script_->Called("AbortSnapshots");
  }

  HRESULT STDMETHODCALLTYPE OnLoad(IUnknown*) override { return script_->Called("OnLoad"); }
  HRESULT STDMETHODCALLTYPE OnUnload(BOOL) override { return script_->Called("OnUnload"); }

 private:
  ~RecordingProvider() = default;

  const std::shared_ptr<ProviderScript> script_;
  std::mutex references_mutex_;
  ULONG references_ = 1;
};

// Puts a RecordingProvider in place of the registered providers while it
// lives. REQUIRES: COM initialised on the calling thread.
class RecordingProviderRegistration final : public IClassFactory {
 public:
  static constexpr VSS_ID kProviderId = {0x7e57b0b0, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  static constexpr CLSID kClassId = {0x7e57c1a5, 0x3333, 0x4444, {8, 7, 6, 5, 4, 3, 2, 1}};

  explicit RecordingProviderRegistration(std::shared_ptr<ProviderScript> script)
      : script_(std::move(script)) {
    std::vector<RegisteredProvider> registered;
    if (SUCCEEDED(ListProviders(registered))) {
      for (const RegisteredProvider& provider : registered) (void)RemoveProvider(provider.id);
    }
    registered_ = SUCCEEDED(CoRegisterClassObject(kClassId, this, CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, &cookie_)) &&
                  SUCCEEDED(AddProvider({kProviderId, kClassId, L"Recording Provider",
                                         VSS_PROV_HARDWARE, L"1.0", kProviderId}));
  }
  ~RecordingProviderRegistration() { (void)CoRevokeClassObject(cookie_); }
  RecordingProviderRegistration(const RecordingProviderRegistration&) = delete;
  RecordingProviderRegistration& operator=(const RecordingProviderRegistration&) = delete;

  bool registered() const { return registered_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** object) override {
    auto* provider = new RecordingProvider(script_);
    const HRESULT hr = provider->QueryInterface(iid, object);
    provider->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  const std::shared_ptr<ProviderScript> script_;
  DWORD cookie_ = 0;
  bool registered_ = false;
};

}  // namespace vosk::vss
