/*
 * Exposes a writer definition to a requestor through the Windows VSS examine interfaces.
 * MakeWriterMetadata copies the definition into shared ownership and wraps it in a WriterMetadata
 * object. That object hands out Component and FileDescription objects, and a Component hands out
 * further FileDescription and Dependency objects, each built by HandOut over one item of the
 * definition. Every handed-out object holds a shared_ptr that points at its item but shares
 * ownership of the whole copy, so it stays usable after the object that made it is released. The
 * copy is reached only through pointers to const, so every getter only reads it and allocates what
 * it returns.
 */
#include "vss/writer_metadata.h"

#include <memory>
#include <new>

#include "base/com_object.h"
#include "base/owned_bstr.h"
#include "com/com_boundary.h"

namespace vosk::vss {
namespace {

// VSS_FSBT_ALL_BACKUP_REQUIRED | VSS_FSBT_ALL_SNAPSHOT_REQUIRED.
constexpr DWORD kEveryBackupAndSnapshotType = 0x0000000F | 0x00000F00;

// Copies `text` into a new BSTR that the caller owns. A failed allocation is still written through
// as null and turned into E_OUTOFMEMORY, so on failure the caller is left with null rather than an
// old value.
[[nodiscard]] HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = OwnedBstr(text).release();
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The interface id an object answers besides IUnknown's, where Windows
// publishes one.
template <typename Interface>
constexpr const IID* kPublishedIid = nullptr;
// Only the writer object gets a published id. The component, file descriptor and dependency
// objects keep the null default, so their only id is IUnknown's.
template <>
constexpr const IID* kPublishedIid<IVssExamineWriterMetadata> = &IID_IVssExamineWriterMetadata;

// An object that shows `Part` of a writer definition through `Interface`.
// The part is held by a pointer that shares ownership of the whole
// definition.
template <typename Interface, typename Part>
class MetadataObject : public ComObject<Interface> {
 public:
  // `part` may point inside a larger definition and must not be null, since every getter
  // dereferences part_ without a check.
  explicit MetadataObject(std::shared_ptr<const Part> part)
      : ComObject<Interface>(kPublishedIid<Interface>), part_(std::move(part)) {}

 protected:
  // Hands out a new `Object` over items[index], which lives in part_.
  template <typename Object, typename Out, typename Item>
  [[nodiscard]] HRESULT HandOut(const std::vector<Item>& items, UINT index, Out** out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // An index equal to the size is already past the end: with two items, index 2 gets
    // E_INVALIDARG and *out stays null.
    if (index >= items.size()) return E_INVALIDARG;
    *out = new (std::nothrow) Object(std::shared_ptr<const Item>(part_, &items[index]));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  const std::shared_ptr<const Part> part_;
};

// Answers for one file entry of a component, or for one excluded file. Each text is a fresh copy
// that the caller frees on its own.
class FileDescription final : public MetadataObject<IVssWMFiledesc, WriterFile> {
 public:
  using MetadataObject::MetadataObject;

  HRESULT STDMETHODCALLTYPE GetPath(BSTR* pbstrPath) override {
    return ComBoundary([&]() -> HRESULT { return ReturnText(part_->path, pbstrPath); });
  }
  HRESULT STDMETHODCALLTYPE GetFilespec(BSTR* pbstrFilespec) override {
    return ComBoundary([&]() -> HRESULT { return ReturnText(part_->filespec, pbstrFilespec); });
  }
  HRESULT STDMETHODCALLTYPE GetRecursive(boolean* pbRecursive) override {
    return ComBoundary([&]() -> HRESULT {
      if (pbRecursive == nullptr) return E_POINTER;
      *pbRecursive = part_->recursive;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetAlternateLocation(BSTR* pbstrAlternateLocation) override {
    return ComBoundary(
        [&]() -> HRESULT { return ReturnText(part_->alternate_location, pbstrAlternateLocation); });
  }
  // The mask is a constant and is not read from part_, so every file reports 0x0F | 0xF00, which
  // is 0xF0F.
  HRESULT STDMETHODCALLTYPE GetBackupTypeMask(DWORD* pdwTypeMask) override {
    return ComBoundary([&]() -> HRESULT {
      if (pdwTypeMask == nullptr) return E_POINTER;
      *pdwTypeMask = kEveryBackupAndSnapshotType;
      return S_OK;
    });
  }
};

class Dependency final : public MetadataObject<IVssWMDependency, WriterDependency> {
 public:
  using MetadataObject::MetadataObject;

  HRESULT STDMETHODCALLTYPE GetWriterId(VSS_ID* pWriterId) override {
    return ComBoundary([&]() -> HRESULT {
      if (pWriterId == nullptr) return E_POINTER;
      *pWriterId = part_->writer_id;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetLogicalPath(BSTR* pbstrLogicalPath) override {
    return ComBoundary(
        [&]() -> HRESULT { return ReturnText(part_->logical_path, pbstrLogicalPath); });
  }
  HRESULT STDMETHODCALLTYPE GetComponentName(BSTR* pbstrComponentName) override {
    return ComBoundary(
        [&]() -> HRESULT { return ReturnText(part_->component_name, pbstrComponentName); });
  }
};

class Component final : public MetadataObject<IVssWMComponent, WriterComponent> {
 public:
  using MetadataObject::MetadataObject;

  HRESULT STDMETHODCALLTYPE GetComponentInfo(PVSSCOMPONENTINFO* ppInfo) override {
    return ComBoundary([&]() -> HRESULT {
      if (ppInfo == nullptr) return E_POINTER;
      *ppInfo = nullptr;
      // All three texts and the record are allocated before any field is written, so a failure of
      // any one leaves nothing half built for the caller to free.
      OwnedBstr logical_path(part_->logical_path);
      OwnedBstr name(part_->name);
      OwnedBstr caption(part_->caption);
      auto* info = static_cast<VSS_COMPONENTINFO*>(CoTaskMemAlloc(sizeof(VSS_COMPONENTINFO)));
      if (!logical_path || !name || !caption || info == nullptr) {
        // CoTaskMemFree accepts null, so this also covers a failure of only a text.
        CoTaskMemFree(info);
        return E_OUTOFMEMORY;
      }
      *info = VSS_COMPONENTINFO{};
      info->type = part_->type;
      info->bstrLogicalPath = logical_path.release();
      info->bstrComponentName = name.release();
      info->bstrCaption = caption.release();
      info->bNotifyOnBackupComplete = part_->notify_on_backup_complete;
      info->bSelectable = part_->selectable;
      // Each count sizes the caller's loop over GetFile, GetDatabaseFile, GetDatabaseLogFile or
      // GetDependency; every index below it is valid.
      info->cFileCount = static_cast<UINT>(part_->files.size());
      info->cDatabases = static_cast<UINT>(part_->database_files.size());
      info->cLogFiles = static_cast<UINT>(part_->database_log_files.size());
      info->cDependencies = static_cast<UINT>(part_->dependencies.size());
      *ppInfo = info;
      return S_OK;
    });
  }
  // Reads nothing from part_, only the record, so a record from any component can be freed here. A
  // null record does nothing.
  HRESULT STDMETHODCALLTYPE FreeComponentInfo(PVSSCOMPONENTINFO pInfo) override {
    return ComBoundary([&]() -> HRESULT {
      if (pInfo == nullptr) return S_OK;
      SysFreeString(pInfo->bstrLogicalPath);
      SysFreeString(pInfo->bstrComponentName);
      SysFreeString(pInfo->bstrCaption);
      // The record arrives as a pointer to const, so the const is cast away to hand the
      // CoTaskMemAlloc block back.
      CoTaskMemFree(const_cast<VSS_COMPONENTINFO*>(pInfo));
      return S_OK;
    });
  }
  // Each call makes a new object, so two calls for one index give two objects over the same item.
  HRESULT STDMETHODCALLTYPE GetFile(UINT iFile, IVssWMFiledesc** ppFiledesc) override {
    return ComBoundary(
        [&]() -> HRESULT { return HandOut<FileDescription>(part_->files, iFile, ppFiledesc); });
  }
  HRESULT STDMETHODCALLTYPE GetDatabaseFile(UINT iDBFile, IVssWMFiledesc** ppFiledesc) override {
    return ComBoundary([&]() -> HRESULT {
      return HandOut<FileDescription>(part_->database_files, iDBFile, ppFiledesc);
    });
  }
  HRESULT STDMETHODCALLTYPE GetDatabaseLogFile(UINT iDbLogFile,
                                               IVssWMFiledesc** ppFiledesc) override {
    return ComBoundary([&]() -> HRESULT {
      return HandOut<FileDescription>(part_->database_log_files, iDbLogFile, ppFiledesc);
    });
  }
  HRESULT STDMETHODCALLTYPE GetDependency(UINT iDependency,
                                          IVssWMDependency** ppDependency) override {
    return ComBoundary([&]() -> HRESULT {
      return HandOut<Dependency>(part_->dependencies, iDependency, ppDependency);
    });
  }
};

class WriterMetadata final : public MetadataObject<IVssExamineWriterMetadata, WriterDefinition> {
 public:
  using MetadataObject::MetadataObject;

  HRESULT STDMETHODCALLTYPE GetIdentity(VSS_ID* pidInstance, VSS_ID* pidWriter,
                                        BSTR* pbstrWriterName, VSS_USAGE_TYPE* pUsage,
                                        VSS_SOURCE_TYPE* pSource) override {
    return ComBoundary([&]() -> HRESULT {
      // The name slot is nulled before the argument check, so even on E_POINTER it does not keep
      // the caller's old value.
      if (pbstrWriterName != nullptr) *pbstrWriterName = nullptr;
      if (pidInstance == nullptr || pidWriter == nullptr || pbstrWriterName == nullptr ||
          pUsage == nullptr || pSource == nullptr) {
        return E_POINTER;
      }
      // The name is allocated before the ids and types are written, so an allocation failure
      // changes no output except the null name.
      if (const HRESULT hr = ReturnText(part_->name, pbstrWriterName); FAILED(hr)) return hr;
      *pidInstance = part_->instance_id;
      *pidWriter = part_->class_id;
      *pUsage = part_->usage;
      *pSource = part_->source;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetFileCounts(UINT* pcIncludeFiles, UINT* pcExcludeFiles,
                                          UINT* pcComponents) override {
    return ComBoundary([&]() -> HRESULT {
      if (pcIncludeFiles == nullptr || pcExcludeFiles == nullptr || pcComponents == nullptr) {
        return E_POINTER;
      }
      *pcIncludeFiles = 0;
      *pcExcludeFiles = static_cast<UINT>(part_->excluded_files.size());
      *pcComponents = static_cast<UINT>(part_->components.size());
      return S_OK;
    });
  }
  // No writer here lists included files, so every index is past the end.
  HRESULT STDMETHODCALLTYPE GetIncludeFile(UINT, IVssWMFiledesc** ppFiledesc) override {
    return ComBoundary([&]() -> HRESULT {
      if (ppFiledesc == nullptr) return E_POINTER;
      *ppFiledesc = nullptr;
      return E_INVALIDARG;
    });
  }
  HRESULT STDMETHODCALLTYPE GetExcludeFile(UINT iFile, IVssWMFiledesc** ppFiledesc) override {
    return ComBoundary([&]() -> HRESULT {
      return HandOut<FileDescription>(part_->excluded_files, iFile, ppFiledesc);
    });
  }
  HRESULT STDMETHODCALLTYPE GetComponent(UINT iComponent, IVssWMComponent** ppComponent) override {
    return ComBoundary([&]() -> HRESULT {
      return HandOut<Component>(part_->components, iComponent, ppComponent);
    });
  }
  HRESULT STDMETHODCALLTYPE GetRestoreMethod(VSS_RESTOREMETHOD_ENUM* pMethod, BSTR* pbstrService,
                                             BSTR* pbstrUserProcedure,
                                             VSS_WRITERRESTORE_ENUM* pwriterRestore,
                                             boolean* pbRebootRequired, UINT* pcMappings) override {
    return ComBoundary([&]() -> HRESULT {
      // Both BSTR slots are nulled before the check, so on E_POINTER the caller has nothing to
      // free.
      if (pbstrService != nullptr) *pbstrService = nullptr;
      if (pbstrUserProcedure != nullptr) *pbstrUserProcedure = nullptr;
      if (pMethod == nullptr || pbstrService == nullptr || pbstrUserProcedure == nullptr ||
          pwriterRestore == nullptr || pbRebootRequired == nullptr || pcMappings == nullptr) {
        return E_POINTER;
      }
      // Empty texts are still allocated, so a successful call gives the caller two BSTRs to free.
      // Both are checked before any output is written.
      OwnedBstr service(L"");
      OwnedBstr user_procedure(L"");
      if (!service || !user_procedure) return E_OUTOFMEMORY;
      *pMethod = VSS_RME_RESTORE_IF_CAN_REPLACE;
      *pbstrService = service.release();
      *pbstrUserProcedure = user_procedure.release();
      *pwriterRestore = VSS_WRE_NEVER;
      *pbRebootRequired = false;
      *pcMappings = 0;
      return S_OK;
    });
  }
};

}  // namespace

// Copies `writer`, so the caller's definition need not outlive the returned object or anything
// that object hands out.
HRESULT MakeWriterMetadata(const WriterDefinition& writer, IVssExamineWriterMetadata** metadata) {
  if (metadata == nullptr) return E_POINTER;
  *metadata = nullptr;
  *metadata = new WriterMetadata(std::make_shared<const WriterDefinition>(writer));
  return S_OK;
}

}  // namespace vosk::vss
