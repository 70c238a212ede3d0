// The provider DLL's module object: the lock count that DllCanUnloadNow
// reports (raised by every live provider object and by LockServer), and the
// class object, made on first use. One per process. Thread-safe: the count
// changes atomically, the class object is made under a mutex.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "vosk_platform.h"

namespace vosk::provider {

class CVoskProviderFactory;

class CVoskVssModule {
 public:
  static CVoskVssModule& Instance();

  std::atomic<LONG>& LockCount() { return lock_count_; }
  bool InitializationFailed() const { return initialization_failed_; }

  // The class object of CLSID_VoskProvider, queried for `riid`.
  [[nodiscard]] HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

 private:
  CVoskVssModule();
  ~CVoskVssModule();  // at unload: releases the class object

  std::atomic<LONG> lock_count_{0};
  bool initialization_failed_ = false;
  std::mutex class_object_mutex_;
  std::unique_ptr<CVoskProviderFactory> class_object_;  // GUARDED_BY(class_object_mutex_)
};

}  // namespace vosk::provider
