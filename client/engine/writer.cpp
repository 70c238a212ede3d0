/*
 * Reads one VSS writer's metadata into plain records. VssWriter::Initialize reads the writer's
 * identity, its restore method, the file counts and the excluded files, then each component.
 * VssComponent::Initialize reads the component information, then its file, database and log
 * descriptor lists and its dependencies, and from the descriptors derives the affected paths and
 * volumes. A failed call that should hand out an item ends the enclosing Initialize with false. An
 * item whose own reading failed is still kept. After every component is in, MarkTopLevelComponents
 * compares the full paths built by ComponentFullPath to set isTopLevel.
 */
#include "client/engine/writer.h"

#include <algorithm>

#include "base/com_ptr.h"
#include "base/owned_bstr.h"
#include "client/engine/check.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/string_helpers.h"
#include "client/engine/trace.h"
#include "client/engine/volume_helpers.h"

namespace vosk::client {
namespace {

// A component's information, given back through the component that handed
// it out, which frees its texts with it.
class ComponentInfo {
 public:
  explicit ComponentInfo(IVssWMComponent* component) : component_(component) {}
  ~ComponentInfo() { reset(); }
  ComponentInfo(const ComponentInfo&) = delete;
  ComponentInfo& operator=(const ComponentInfo&) = delete;

  // Frees any information already held before handing out the slot, so a second GetComponentInfo
  // into the same object does not leak the first.
  PVSSCOMPONENTINFO* out() {
    reset();
    return &info_;
  }
  // Only valid after a successful call has filled the slot through out(); before that info_ is
  // null.
  const VSS_COMPONENTINFO& get() const { return *info_; }

  // The information goes back through the same component that gave it out, so component_ must
  // outlive this object; a second call finds null and does nothing.
  void reset() {
    if (info_ != nullptr) component_->FreeComponentInfo(info_);
    info_ = nullptr;
  }

 private:
  IVssWMComponent* component_;
  PVSSCOMPONENTINFO info_ = nullptr;
};

// A null BSTR becomes an empty string rather than being passed to the std::wstring constructor.
std::wstring TextOf(BSTR text) { return text == nullptr ? std::wstring() : std::wstring(text); }

// Reads `count` descriptors of one kind with `fetch`, the guarded call
// that hands out the i-th. Each is kept whatever its own reading gave;
// false when a descriptor could not be handed out.
template <typename Fetch>
bool AppendDescriptors(UINT count, VssDescriptorKind kind, const wchar_t* callText, Fetch&& fetch,
                       std::vector<VssFileDescriptor>& descriptors) {
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IVssWMFiledesc> pFileDesc;
    // Descriptors appended before a failed fetch stay in `descriptors`; the caller sees false but
    // keeps them.
    if (!CheckCom(callText, [&] { return fetch(i, pFileDesc.put()); })) return false;
    VssFileDescriptor descriptor;
    // A descriptor that could not all be read has been reported; what was
    // read still says where the component's files are.
    static_cast<void>(descriptor.Initialize(pFileDesc.get(), kind));
    descriptors.push_back(std::move(descriptor));
  }
  return true;
}

}  // namespace

// A trailing backslash on the logical path is not doubled, and a leading one is not added twice.
// For example, "\A" and "X" give "\A\X", and "\" and "X" give "\X".
std::wstring ComponentFullPath(const std::wstring& logicalPath, const std::wstring& name) {
  std::wstring fullPath = AppendBackslash(logicalPath) + name;
  if (fullPath.front() != L'\\') fullPath.insert(fullPath.begin(), L'\\');
  return fullPath;
}

// Compares every component with every one, itself included, which is harmless because a path is
// never its own ancestor. Two components with the same full path are both top level.
void MarkTopLevelComponents(std::vector<VssComponent>& components) {
  for (VssComponent& component : components) {
    component.isTopLevel =
        std::none_of(components.begin(), components.end(),
                     [&](const VssComponent& other) { return other.IsAncestorOf(component); });
  }
}

bool VssComponent::IsAncestorOf(const VssComponent& descendant) const {
  // The final backslash keeps \A from being an ancestor of \AB.
  const std::wstring ancestorPath = AppendBackslash(fullPath);
  const std::wstring descendantPath = AppendBackslash(descendant.fullPath);
  // The strict length test makes equal paths fail: \A and \A both become "\A\", so neither is an
  // ancestor of the other.
  return ancestorPath.length() < descendantPath.length() &&
         EqualIgnoringCase(ancestorPath, descendantPath.substr(0, ancestorPath.length()));
}

bool VssWriter::Initialize(IVssExamineWriterMetadata* pMetadata) {
  VOSK_SCOPE_TRACE(L"VssWriter::Initialize");

  VSS_ID idInstance = GUID_NULL;
  VSS_ID idWriter = GUID_NULL;
  OwnedBstr bstrWriterName;
  VSS_USAGE_TYPE usage = VSS_UT_UNDEFINED;
  VSS_SOURCE_TYPE source = VSS_ST_UNDEFINED;
  if (!CheckCom(L"\"pMetadata->GetIdentity ( &idInstance, &idWriter, &bstrWriterName, &usage, "
                L"&source )\"",
                [&] {
                  return pMetadata->GetIdentity(&idInstance, &idWriter, bstrWriterName.out(),
                                                &usage, &source);
                })) {
    return false;
  }
  // The writer's name is copied into each component below, so it must be set before the component
  // loop.
  name = bstrWriterName.str();
  id = Guid2WString(idWriter);
  instanceId = Guid2WString(idInstance);

  // Read as every requestor does; nothing of it matters to a backup.
  VSS_RESTOREMETHOD_ENUM restoreMethod = VSS_RME_UNDEFINED;
  OwnedBstr bstrService;
  OwnedBstr bstrUserProcedure;
  VSS_WRITERRESTORE_ENUM writerRestoreConditions = VSS_WRE_UNDEFINED;
  boolean rebootRequiredAfterRestore = false;
  UINT iMappings = 0;
  if (!CheckCom(L"\"pMetadata->GetRestoreMethod( &restoreMethod, &bstrService, &bstrUserProcedure, "
                L"&writerRestoreConditions, &rebootRequiredAfterRestore, &iMappings )\"",
                [&] {
                  return pMetadata->GetRestoreMethod(
                      &restoreMethod, bstrService.out(), bstrUserProcedure.out(),
                      &writerRestoreConditions, &rebootRequiredAfterRestore, &iMappings);
                })) {
    return false;
  }

  UINT cIncludeFiles = 0;
  UINT cExcludeFiles = 0;
  UINT cComponents = 0;
  if (!CheckCom(L"\"pMetadata->GetFileCounts(&cIncludeFiles, &cExcludeFiles, &cComponents)\"", [&] {
        return pMetadata->GetFileCounts(&cIncludeFiles, &cExcludeFiles, &cComponents);
      })) {
    return false;
  }

  // Excluded files are read before the components. A failure here returns with no components, and
  // isTopLevel stays false everywhere.
  if (!AppendDescriptors(
          cExcludeFiles, VssDescriptorKind::kExcludeFile,
          L"\"pMetadata->GetExcludeFile(i, &pFileDesc)\"",
          [&](UINT i, IVssWMFiledesc** pFileDesc) {
            return pMetadata->GetExcludeFile(i, pFileDesc);
          },
          excludedFiles)) {
    return false;
  }

  for (UINT iComponent = 0; iComponent < cComponents; ++iComponent) {
    ComPtr<IVssWMComponent> pComponent;
    if (!CheckCom(L"\"pMetadata->GetComponent(iComponent, &pComponent)\"",
                  [&] { return pMetadata->GetComponent(iComponent, pComponent.put()); })) {
      // Components read so far stay in `components`, but MarkTopLevelComponents is skipped, so
      // each of them keeps isTopLevel false.
      return false;
    }
    VssComponent component;
    // A component that could not all be read has been reported and still
    // takes its place in the selection.
    static_cast<void>(component.Initialize(name, pComponent.get()));
    components.push_back(std::move(component));
  }

  // Runs only once the list is complete, because each flag depends on all the other components'
  // paths.
  MarkTopLevelComponents(components);
  return true;
}

bool VssComponent::Initialize(const std::wstring& writerNameStr, IVssWMComponent* pComponent) {
  VOSK_SCOPE_TRACE(L"VssComponent::Initialize");

  writerName = writerNameStr;
  // Owns the information until the explicit reset below. On each early return its destructor frees
  // the information instead.
  ComponentInfo pInfo(pComponent);
  if (!CheckCom(L"\"pComponent->GetComponentInfo (&pInfo)\"",
                [&] { return pComponent->GetComponentInfo(pInfo.out()); })) {
    return false;
  }
  const VSS_COMPONENTINFO& info = pInfo.get();
  name = TextOf(info.bstrComponentName);
  logicalPath = TextOf(info.bstrLogicalPath);
  caption = TextOf(info.bstrCaption);
  type = info.type;
  isSelectable = info.bSelectable != 0;
  notifyOnBackupComplete = info.bNotifyOnBackupComplete != 0;
  fullPath = ComponentFullPath(logicalPath, name);

  // The || chain stops at the first list that fails. Files, then database files, then log files
  // are appended to the one `descriptors` vector in that order.
  if (!AppendDescriptors(
          info.cFileCount, VssDescriptorKind::kFileGroupFile,
          L"\"pComponent->GetFile (i, &pFileDesc)\"",
          [&](UINT i, IVssWMFiledesc** pFileDesc) { return pComponent->GetFile(i, pFileDesc); },
          descriptors) ||
      !AppendDescriptors(
          info.cDatabases, VssDescriptorKind::kDatabaseFile,
          L"\"pComponent->GetDatabaseFile (i, &pFileDesc)\"",
          [&](UINT i, IVssWMFiledesc** pFileDesc) {
            return pComponent->GetDatabaseFile(i, pFileDesc);
          },
          descriptors) ||
      !AppendDescriptors(
          info.cLogFiles, VssDescriptorKind::kDatabaseLogFile,
          L"\"pComponent->GetDatabaseLogFile (i, &pFileDesc)\"",
          [&](UINT i, IVssWMFiledesc** pFileDesc) {
            return pComponent->GetDatabaseLogFile(i, pFileDesc);
          },
          descriptors)) {
    return false;
  }

  for (UINT i = 0; i < info.cDependencies; ++i) {
    ComPtr<IVssWMDependency> pDependency;
    if (!CheckCom(L"\"pComponent->GetDependency(i, &pDependency)\"",
                  [&] { return pComponent->GetDependency(i, pDependency.put()); })) {
      return false;
    }
    VssDependency dependency;
    // Reported when it fails; kept, as nothing in a backup depends on it.
    static_cast<void>(dependency.Initialize(pDependency.get()));
    dependencies.push_back(std::move(dependency));
  }
  // Frees the component information as soon as its counts and texts have been copied. Everything
  // below reads only this record's own fields.
  pInfo.reset();

  // Each descriptor adds its path and its volume only when FindStringInList does not already find
  // it in the list.
  for (const VssFileDescriptor& descriptor : descriptors) {
    if (!FindStringInList(descriptor.expandedPath, affectedPaths)) {
      affectedPaths.push_back(descriptor.expandedPath);
    }
    if (!FindStringInList(descriptor.affectedVolume, affectedVolumes)) {
      affectedVolumes.push_back(descriptor.affectedVolume);
    }
  }
  // Only the paths are sorted; the volumes keep the order in which they first appeared.
  std::sort(affectedPaths.begin(), affectedPaths.end());
  return true;
}

bool VssFileDescriptor::Initialize(IVssWMFiledesc* pFileDesc, VssDescriptorKind descriptorKind) {
  VOSK_SCOPE_TRACE(L"VssFileDescriptor::Initialize");

  kind = descriptorKind;
  OwnedBstr bstrPath;
  if (!CheckCom(L"\"pFileDesc->GetPath(&bstrPath)\"",
                [&] { return pFileDesc->GetPath(bstrPath.out()); })) {
    return false;
  }
  path = bstrPath.str();

  OwnedBstr bstrFilespec;
  if (!CheckCom(L"\"pFileDesc->GetFilespec (&bstrFilespec)\"",
                [&] { return pFileDesc->GetFilespec(bstrFilespec.out()); })) {
    return false;
  }
  filespec = bstrFilespec.str();

  // Read as every requestor does; a backup of whole volumes needs neither.
  boolean bRecursive = false;
  if (!CheckCom(L"\"pFileDesc->GetRecursive(&bRecursive)\"",
                [&] { return pFileDesc->GetRecursive(&bRecursive); })) {
    return false;
  }
  OwnedBstr bstrAlternate;
  if (!CheckCom(L"\"pFileDesc->GetAlternateLocation(&bstrAlternate)\"",
                [&] { return pFileDesc->GetAlternateLocation(bstrAlternate.out()); })) {
    return false;
  }

  // A fixed buffer of MAX_PATH characters. ExpandEnvironmentStringsW returns the size it needs,
  // counting the terminator, so a path that needs 300 characters gives 300 > 260 and is treated as
  // a failure.
  std::wstring expanded(MAX_PATH, L'\0');
  CheckWin32(
      L"\"ExpandEnvironmentStringsW(bstrPath, (PWCHAR)expandedPath.c_str(), "
      L"(DWORD)expandedPath.length())\"",
      [&] {
        const DWORD needed = ExpandEnvironmentStringsW(path.c_str(), expanded.data(),
                                                       static_cast<DWORD>(expanded.length()));
        // A path that does not fit was not written: that is a failure too.
        if (needed > expanded.length()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return needed != 0 && needed <= expanded.length();
      });
  // Cuts the buffer at the first NUL, dropping the terminator and the unused tail of the MAX_PATH
  // characters.
  expandedPath = expanded.substr(0, expanded.find(L'\0'));

  // The volume is looked up from the expanded path, not from `path`, whose environment variables
  // could not name a volume.
  affectedVolume = GetUniqueVolumeNameForPath(expandedPath);
  return true;
}

bool VssDependency::Initialize(IVssWMDependency* pDependency) {
  VOSK_SCOPE_TRACE(L"VssDependency::Initialize");

  VSS_ID guidWriterId = GUID_NULL;
  if (!CheckCom(L"\"pDependency->GetWriterId(&guidWriterId)\"",
                [&] { return pDependency->GetWriterId(&guidWriterId); })) {
    return false;
  }
  writerId = Guid2WString(guidWriterId);

  OwnedBstr bstrLogicalPath;
  if (!CheckCom(L"\"pDependency->GetLogicalPath(&bstrLogicalPath)\"",
                [&] { return pDependency->GetLogicalPath(bstrLogicalPath.out()); })) {
    return false;
  }
  logicalPath = bstrLogicalPath.str();

  OwnedBstr bstrComponentName;
  if (!CheckCom(L"\"pDependency->GetComponentName(&bstrComponentName)\"",
                [&] { return pDependency->GetComponentName(bstrComponentName.out()); })) {
    return false;
  }
  componentName = bstrComponentName.str();
  // Built the same way as a component's fullPath, so a dependency's path and a component's path
  // can be compared as texts.
  fullPath = ComponentFullPath(logicalPath, componentName);
  return true;
}

}  // namespace vosk::client
