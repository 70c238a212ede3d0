/*
 * Keeps one module object per process, a function-local static made on the first Instance call;
 * GetClassObject makes the factory once under the mutex, hands it the module's lock count, and
 * queries it for the caller's interface.
 */
#include "provider/module/module.h"

#include "provider/module/class_factory.h"
#include "provider/module/provider_ids.h"

namespace vosk::provider {

CVoskVssModule::CVoskVssModule() = default;

CVoskVssModule::~CVoskVssModule() = default;

CVoskVssModule& CVoskVssModule::Instance() {
  static CVoskVssModule module;
  return module;
}

HRESULT CVoskVssModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(rclsid, CLSID_VoskProvider)) return CLASS_E_CLASSNOTAVAILABLE;
  std::lock_guard guard(class_object_mutex_);
  if (class_object_ == nullptr) class_object_ = std::make_unique<CVoskProviderFactory>(lock_count_);
  return class_object_->QueryInterface(riid, ppv);
}

}  // namespace vosk::provider
