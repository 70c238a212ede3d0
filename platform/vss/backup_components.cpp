/*
 * The VSS requestor object is a state machine guarded by one mutex. InitializeForBackup comes
 * first. GatherWriterMetadata runs the writers' identify phase, and AddComponent selects from what
 * they reported. StartSnapshotSet takes the snapshot-set lock, AddToSnapshotSet picks a provider
 * for each disk, and DoSnapshotSet makes the copies. Long calls go through Start, which marks the
 * object busy, keeps a reference on it and runs the work on an asynchronous operation's thread
 * under the same mutex. Providers are reached through one service that all these objects share.
 * Deletion, properties, queries and exposure read the shadow-copy catalogue directly.
 */
#include "vss/backup_components.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/com_object.h"
#include "base/event_log_file.h"
#include "base/guid_text.h"
#include "base/state_root.h"
#include "base/unusable_state.h"
#include "base/utf16.h"
#include "com/com_boundary.h"
#include "scsi/scsi_host.h"
#include "vss/async_operation.h"
#include "vss/call_fault_points.h"
#include "vss/catalogue.h"
#include "vss/object_enumerator.h"
#include "vss/requestor_lookup.h"
#include "vss/system_provider.h"
#include "vss/vss_clock.h"
#include "vss/vss_id.h"
#include "vss/vss_service.h"
#include "vss/writer_metadata.h"
#include "vss/writer_session.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {

// The most volumes one set may hold, as on Windows.
constexpr std::size_t kMaxVolumesInSet = 64;

// The provider side the process's requestor objects share, as the
// requestors of a host share the one VSS service: its providers stay
// loaded from first use to the end of the process, so a shadow copy made
// through one object is deleted through another by the provider that made
// it. A new host or state root (a test's) makes a new one. It is never
// destroyed at exit: the provider libraries' own state may be gone before
// it. One user at a time; a set holds it for its whole run.
HRESULT UseProcessService(const std::function<HRESULT(VssService&)>& use) {
  static std::mutex mutex;
  static VssService* service = nullptr;
  static std::filesystem::path root;
  std::lock_guard lock(mutex);
  scsi::ScsiHost& host = scsi::CurrentScsiHost();
  // The service is replaced only when the current SCSI host or the state root differs from the one
  // it was made for.
  if (service != nullptr && (&service->host() != &host || root != StateRoot())) {
    delete service;
    service = nullptr;
  }
  if (service == nullptr) {
    service = new VssService(host);
    root = StateRoot();
  }
  return use(*service);
}

bool IsCreationContext(LONG context) {
  // The plex attribute is masked off first, so VSS_CTX_BACKUP combined with VSS_VOLSNAP_ATTR_PLEX
  // still counts as a creation context.
  const LONG base = context & ~LONG{VSS_VOLSNAP_ATTR_PLEX};
  return base == VSS_CTX_BACKUP || base == VSS_CTX_APP_ROLLBACK ||
         base == VSS_CTX_FILE_SHARE_BACKUP || base == VSS_CTX_NAS_ROLLBACK;
}

// A context is auto-release unless it carries VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE; WithWriters
// likewise holds unless VSS_VOLSNAP_ATTR_NO_WRITERS is set.
bool IsAutoRelease(LONG context) { return (context & VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE) == 0; }

bool WithWriters(LONG context) { return (context & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0; }

// A component a requestor added, by the ids and names it gave.
struct SelectedComponent {
  VSS_ID instance_id;
  VSS_ID writer_id;
  VSS_COMPONENT_TYPE type;
  std::wstring logical_path;
  std::wstring name;
  // All five fields must match, so the same name under another logical path is a different
  // component.
  bool Is(const SelectedComponent& other) const {
    return IsEqualGUID(instance_id, other.instance_id) && IsEqualGUID(writer_id, other.writer_id) &&
           type == other.type && logical_path == other.logical_path && name == other.name;
  }
};

// A null string reads as empty, so a null and an empty logical path select the same component.
std::wstring Text(LPCWSTR text) { return text ? std::wstring(text) : std::wstring(); }

// The attributes a context gives its shadow copies, by which a copy's
// context is known again.
constexpr std::uint32_t kContextAttributes =
    VSS_VOLSNAP_ATTR_PERSISTENT | VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE |
    VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE | VSS_VOLSNAP_ATTR_NO_WRITERS;

// The shadow copies a requestor of `context` sees: those of its context.
CatalogueCopies OfContext(CatalogueCopies all, LONG context) {
  // A new shared list is built, and the list passed in is not changed.
  auto seen = std::make_shared<std::vector<ShadowCopy>>();
  // Only the context bits are compared. Take a copy with PERSISTENT and EXPOSED_LOCALLY under a
  // context of PERSISTENT alone: both sides mask to PERSISTENT, so the copy is kept.
  const auto wanted = static_cast<std::uint32_t>(context) & kContextAttributes;
  for (const ShadowCopy& copy : *all) {
    if ((copy.attributes & kContextAttributes) == wanted) seen->push_back(copy);
  }
  return seen;
}

bool IsPersistent(std::uint32_t attributes) {
  return (attributes & VSS_VOLSNAP_ATTR_PERSISTENT) != 0;
}

class BackupComponents final : public ComObject<IVssBackupComponents> {
 public:
  BackupComponents() : ComObject(&IID_IVssBackupComponents) {}

  // The auto-release shadow copies this object made go with it.
  ~BackupComponents() override {
    std::lock_guard guard(mutex_);
    // Every id is tried, and any failure is dropped, since a destructor has no caller to report
    // to.
    for (const VSS_ID& id : auto_release_) (void)DeleteOne(id);
  }

  HRESULT STDMETHODCALLTYPE InitializeForBackup(BSTR /*document*/) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::InitializeForBackup")) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      // A second call is refused, so an object is initialised only once.
      if (initialized_) return VSS_E_BAD_STATE;
      initialized_ = true;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetBackupState(bool /*select_components*/, bool /*bootable_state*/,
                                           VSS_BACKUP_TYPE type, bool /*partial_files*/) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::SetBackupState")) return *fault;
      std::lock_guard guard(mutex_);
      if (!initialized_ || set_started_) return VSS_E_BAD_STATE;
      // Only the backup type is checked; the other arguments are ignored.
      if (type < VSS_BT_FULL || type > VSS_BT_OTHER) return E_INVALIDARG;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetContext(LONG context) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::SetContext")) return *fault;
      std::lock_guard guard(mutex_);
      // Once per object, before the set is started.
      if (!initialized_ || set_started_ || context_set_) return VSS_E_BAD_STATE;
      // VSS_CTX_ALL is accepted although it cannot start a set: StartSnapshotSet then answers
      // VSS_E_BAD_STATE, while Query lists copies of every context.
      if (context != VSS_CTX_ALL && !IsCreationContext(context)) return E_INVALIDARG;
      context_ = context;
      context_set_ = true;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GatherWriterMetadata(IVssAsync** async) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GatherWriterMetadata", async)) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      if (!initialized_ || busy_) return VSS_E_BAD_STATE;
      if (writers_) return VSS_E_BAD_STATE;  // the writers identify once per backup
      return Start(async, [this] {
        try {
          // When the definitions cannot be read, the exception stops emplace, so writers_ stays
          // empty and a later gather is not refused by the check above.
          writers_.emplace(ReadWriterDefinitions());
        } catch (const std::exception& error) {
          ReportUnusableState("VSS", error);
          return VSS_E_WRITER_INFRASTRUCTURE;
        }
        if (const HRESULT hr = writers_->Run(WriterPhase::kIdentify); FAILED(hr)) return hr;
        identified_ = writers_->IdentifiedWriters();
        // Set only after identify succeeds, so after a failed identify the metadata calls answer
        // VSS_E_BAD_STATE.
        metadata_gathered_ = true;
        return S_OK;
      });
    });
  }

  HRESULT STDMETHODCALLTYPE GetWriterMetadataCount(UINT* count) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GetWriterMetadataCount", count)) {
        return *fault;
      }
      if (count == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      if (!metadata_gathered_) return VSS_E_BAD_STATE;
      *count = static_cast<UINT>(identified_.size());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetWriterMetadata(UINT index, VSS_ID* instance,
                                              IVssExamineWriterMetadata** metadata) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GetWriterMetadata", metadata)) {
        return *fault;
      }
      if (instance == nullptr || metadata == nullptr) return E_POINTER;
      *metadata = nullptr;
      std::lock_guard guard(mutex_);
      if (!metadata_gathered_) return VSS_E_BAD_STATE;
      // Valid indices run from 0 to the count GetWriterMetadataCount reports, minus one.
      if (index >= identified_.size()) return E_INVALIDARG;
      *instance = identified_[index].instance_id;
      return MakeWriterMetadata(identified_[index], metadata);
    });
  }

  HRESULT STDMETHODCALLTYPE FreeWriterMetadata() override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::FreeWriterMetadata")) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      // Nothing is released; the metadata stays readable, and the call only checks that it was
      // gathered.
      return metadata_gathered_ ? S_OK : VSS_E_BAD_STATE;
    });
  }

  HRESULT STDMETHODCALLTYPE AddComponent(VSS_ID instance, VSS_ID writer, VSS_COMPONENT_TYPE type,
                                         LPCWSTR logical_path, LPCWSTR name) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::AddComponent")) return *fault;
      std::lock_guard guard(mutex_);
      // Components can be added between gathering metadata and the end of the set, but not while
      // an operation runs.
      if (!metadata_gathered_ || set_done_ || busy_) return VSS_E_BAD_STATE;
      const SelectedComponent wanted{instance, writer, type, Text(logical_path), Text(name)};
      // The component must be one that an identified writer reported: instance id, class id, type,
      // logical path and name must all match.
      const bool known = std::any_of(identified_.begin(), identified_.end(), [&](const auto& w) {
        return IsEqualGUID(w.instance_id, instance) && IsEqualGUID(w.class_id, writer) &&
               std::any_of(w.components.begin(), w.components.end(), [&](const auto& c) {
                 return c.type == type && c.logical_path == wanted.logical_path &&
                        c.name == wanted.name;
               });
      });
      if (!known) return VSS_E_OBJECT_NOT_FOUND;
      if (FindSelected(wanted) != nullptr) return VSS_E_OBJECT_ALREADY_EXISTS;
      selected_.push_back(wanted);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE PrepareForBackup(IVssAsync** async) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::PrepareForBackup", async)) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      // Preparation applies to a set that has started but is not yet made; DoSnapshotSet checks
      // its outcome when writers take part.
      if (!set_started_ || set_done_ || busy_) return VSS_E_BAD_STATE;
      return Start(async, [this] {
        const HRESULT hr = RunWriters(WriterPhase::kPrepareBackup);
        // A failure clears prepared_ even after an earlier success, so DoSnapshotSet refuses until
        // a later preparation succeeds.
        prepared_ = SUCCEEDED(hr);
        return hr;
      });
    });
  }

  HRESULT STDMETHODCALLTYPE GatherWriterStatus(IVssAsync** async) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GatherWriterStatus", async)) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      if (!initialized_ || busy_) return VSS_E_BAD_STATE;
      return Start(async, [this] {
        // With no writer session the list is empty, and the gather still succeeds.
        statuses_ = writers_ ? writers_->Statuses() : std::vector<WriterStatus>{};
        status_gathered_ = true;
        return S_OK;
      });
    });
  }

  HRESULT STDMETHODCALLTYPE GetWriterStatusCount(UINT* count) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GetWriterStatusCount", count)) {
        return *fault;
      }
      if (count == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      if (!status_gathered_) return VSS_E_BAD_STATE;
      *count = static_cast<UINT>(statuses_.size());
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE FreeWriterStatus() override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::FreeWriterStatus")) return *fault;
      std::lock_guard guard(mutex_);
      // Unlike FreeWriterMetadata, this drops the statuses, so GetWriterStatus needs a new gather.
      statuses_.clear();
      status_gathered_ = false;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetWriterStatus(UINT index, VSS_ID* instance, VSS_ID* writer,
                                            BSTR* name, VSS_WRITER_STATE* state,
                                            HRESULT* failure) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GetWriterStatus", name)) {
        return *fault;
      }
      if (instance == nullptr || writer == nullptr || name == nullptr || state == nullptr ||
          failure == nullptr) {
        return E_POINTER;
      }
      std::lock_guard guard(mutex_);
      if (!status_gathered_) return VSS_E_BAD_STATE;
      if (index >= statuses_.size()) return E_INVALIDARG;
      const WriterStatus& status = statuses_[index];
      *name = SysAllocString(status.name.c_str());
      // The name is allocated before anything else is written, so a failed allocation leaves the
      // other outputs untouched.
      if (*name == nullptr) return E_OUTOFMEMORY;
      *instance = status.instance_id;
      *writer = status.class_id;
      *state = status.state;
      *failure = status.failure;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE SetBackupSucceeded(VSS_ID instance, VSS_ID writer,
                                               VSS_COMPONENT_TYPE type, LPCWSTR logical_path,
                                               LPCWSTR name, bool /*succeeded*/) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::SetBackupSucceeded")) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      if (!set_done_) return VSS_E_BAD_STATE;
      // The success flag is ignored; the call only checks that the set is made and that the
      // component was selected.
      return FindSelected({instance, writer, type, Text(logical_path), Text(name)}) != nullptr
                 ? S_OK
                 : VSS_E_OBJECT_NOT_FOUND;
    });
  }

  HRESULT STDMETHODCALLTYPE SaveAsXML(BSTR* document) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::SaveAsXML", document)) {
        return *fault;
      }
      if (document == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      if (!initialized_) return VSS_E_BAD_STATE;
      // Apart from the fixed attributes, the document holds the set id and each snapshot id added
      // to the set, in the order they were added.
      std::wstring xml =
          L"<BACKUP_COMPONENTS xmlns=\"x-schema:#VssComponentMetadata\" "
          L"version=\"1.2\" bootableSystemStateBackup=\"yes\" selectComponents=\"yes\" "
          L"backupType=\"full\" snapshotSetId=\"";
      // 39 wide characters hold a braced GUID and its terminator.
      wchar_t set_id[39];
      StringFromGUID2(set_id_, set_id, 39);
      xml += std::wstring(set_id) + L"\">";
      for (const VSS_ID& id : snapshot_ids_) {
        wchar_t text[39];
        StringFromGUID2(id, text, 39);
        xml += L"<SNAPSHOT snapshotId=\"" + std::wstring(text) + L"\"/>";
      }
      xml += L"</BACKUP_COMPONENTS>";
      *document = SysAllocString(xml.c_str());
      return *document == nullptr ? E_OUTOFMEMORY : S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE BackupComplete(IVssAsync** async) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::BackupComplete", async)) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      if (!set_done_ || busy_) return VSS_E_BAD_STATE;
      return Start(async, [this] { return RunWriters(WriterPhase::kBackupComplete); });
    });
  }

  HRESULT STDMETHODCALLTYPE StartSnapshotSet(VSS_ID* set_id) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::StartSnapshotSet")) return *fault;
      if (set_id == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      // A set needs a creation context, so an object set to VSS_CTX_ALL cannot start one.
      if (!initialized_ || !IsCreationContext(context_)) return VSS_E_BAD_STATE;
      if (set_started_) return VSS_E_SNAPSHOT_SET_IN_PROGRESS;
      // Held until the set's DoSnapshotSet ends, or this object goes.
      if (const HRESULT hr = UnexpectedOnFailure([&] {
            auto lock = SnapshotSetLock::TryTake();
            if (!lock) return VSS_E_SNAPSHOT_SET_IN_PROGRESS;
            set_lock_.emplace(std::move(*lock));
            return S_OK;
          });
          FAILED(hr)) {
        return hr;
      }
      // The id is made only after the lock is held, so a refused call leaves set_started_ false
      // and the call can be repeated.
      set_id_ = NewVssId();
      set_started_ = true;
      *set_id = set_id_;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE AddToSnapshotSet(VSS_PWSZ volume_name, VSS_ID provider_id,
                                             VSS_ID* snapshot_id) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::AddToSnapshotSet")) return *fault;
      if (snapshot_id == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      if (!set_started_ || set_done_ || busy_) return VSS_E_BAD_STATE;
      NamedVolume volume;
      if (const HRESULT hr = FindVolume(volume_name, volume); FAILED(hr)) return hr;
      // Volumes are told apart by disk path, so two names for one volume count as the same volume.
      if (std::find(disk_paths_.begin(), disk_paths_.end(), volume.disk_path) !=
          disk_paths_.end()) {
        return VSS_E_OBJECT_ALREADY_EXISTS;
      }
      // With 64 volumes already added, the next one is refused.
      if (disk_paths_.size() >= kMaxVolumesInSet) return VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED;
      VSS_ID supporting{};
      // The service chooses the provider from the disk, the volume name, the context and the
      // requested provider id, and the chosen id comes back in `supporting`.
      if (const HRESULT hr = WithService([&](VssService& service) {
            return service.FindProvider(volume.disk_path, volume.name, context_, provider_id,
                                        supporting);
          });
          FAILED(hr)) {
        return hr;
      }
      // The three lists grow together, so one index names a volume's disk, its provider and its
      // snapshot id.
      disk_paths_.push_back(volume.disk_path);
      providers_.push_back(supporting);
      snapshot_ids_.push_back(NewVssId());
      *snapshot_id = snapshot_ids_.back();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE DoSnapshotSet(IVssAsync** async) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::DoSnapshotSet", async)) {
        return *fault;
      }
      std::lock_guard guard(mutex_);
      // Once a set's creation has run, set_lock_ is gone even if creation failed, so the set is
      // refused from then on.
      if (!set_started_ || set_done_ || busy_ || disk_paths_.empty() || !set_lock_) {
        return VSS_E_BAD_STATE;
      }
      // When writers were identified and the context includes them, the set must be prepared
      // first.
      if (writers_ && WithWriters(context_) && !prepared_) return VSS_E_BAD_STATE;
      return Start(async, [this] {
        const HRESULT made = MakeSet();
        // The lock is released whether or not the set was made.
        set_lock_.reset();  // the next creation may begin, here or elsewhere
        return made;
      });
    });
  }

  HRESULT STDMETHODCALLTYPE DeleteSnapshots(VSS_ID source, VSS_OBJECT_TYPE type, BOOL /*force*/,
                                            LONG* deleted, VSS_ID* not_deleted) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault =
              InjectedFault("IVssBackupComponents::DeleteSnapshots", deleted, not_deleted)) {
        return *fault;
      }
      if (deleted == nullptr || not_deleted == nullptr) return E_POINTER;
      *deleted = 0;
      *not_deleted = GUID_NULL;
      if (type != VSS_OBJECT_SNAPSHOT && type != VSS_OBJECT_SNAPSHOT_SET) return E_INVALIDARG;
      std::lock_guard guard(mutex_);
      if (!initialized_ || busy_) return VSS_E_BAD_STATE;
      CatalogueCopies copies;
      if (const HRESULT hr = ReadShadowCopies(copies); FAILED(hr)) return hr;
      std::vector<VSS_ID> ids;
      for (const ShadowCopy& copy : *copies) {
        // A copy matches on its own id or on its set's id, depending on `type`, so a set id
        // deletes every copy in that set.
        if (IsEqualGUID(type == VSS_OBJECT_SNAPSHOT ? copy.id : copy.set_id, source)) {
          ids.push_back(copy.id);
        }
      }
      if (ids.empty()) {
        *not_deleted = source;
        return VSS_E_OBJECT_NOT_FOUND;
      }
      // Deletion stops at the first failure: copies deleted before it stay counted in *deleted,
      // and the failing id goes to not_deleted.
      for (const VSS_ID& id : ids) {
        std::string message;
        const HRESULT hr = DeleteOne(id, message);
        // As Windows, the service logs a provider's refusal, and a deletion
        // that found only a record left to delete.
        if (FAILED(hr) || hr == S_FALSE) {
          ReportStandInEvent("VSS", "shadow copy " + FormatGuid(id) + " " + message);
        }
        if (FAILED(hr)) {
          *not_deleted = id;
          return hr;
        }
        ++*deleted;
      }
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetSnapshotProperties(VSS_ID id, VSS_SNAPSHOT_PROP* prop) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::GetSnapshotProperties")) {
        return *fault;
      }
      if (prop == nullptr) return E_POINTER;
      std::lock_guard guard(mutex_);
      if (!initialized_) return VSS_E_BAD_STATE;
      CatalogueCopies copies;
      if (const HRESULT hr = ReadShadowCopies(copies); FAILED(hr)) return hr;
      const auto copy = FindShadowCopy(*copies, id);
      if (!copy) return VSS_E_OBJECT_NOT_FOUND;
      return CopySnapshotRecord(RecordOf(*copy, *copies), *prop);
    });
  }

  // Shadow copies or providers of the whole system; S_FALSE with an empty
  // enumerator when there are none.
  HRESULT STDMETHODCALLTYPE Query(VSS_ID queried, VSS_OBJECT_TYPE queried_type,
                                  VSS_OBJECT_TYPE returned_type,
                                  IVssEnumObject** enumerator) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::Query", enumerator)) {
        return *fault;
      }
      if (enumerator == nullptr) return E_POINTER;
      *enumerator = nullptr;
      // Only the unfiltered query, with GUID_NULL and VSS_OBJECT_NONE, is served.
      if (!IsEqualGUID(queried, GUID_NULL) || queried_type != VSS_OBJECT_NONE) return E_INVALIDARG;
      std::lock_guard guard(mutex_);
      if (!initialized_) return VSS_E_BAD_STATE;
      if (returned_type == VSS_OBJECT_SNAPSHOT) {
        CatalogueCopies copies;
        if (const HRESULT hr = ReadShadowCopies(copies); FAILED(hr)) return hr;
        // Under VSS_CTX_ALL every copy is listed; under any other context, only copies of that
        // context.
        if (context_ != VSS_CTX_ALL) copies = OfContext(std::move(copies), context_);
        const bool none = copies->empty();
        const HRESULT hr = MakeSnapshotEnumerator(RecordsOf(std::move(copies)), enumerator);
        // An empty result still yields an enumerator, answered with S_FALSE.
        return FAILED(hr) ? hr : none ? S_FALSE : S_OK;
      }
      if (returned_type == VSS_OBJECT_PROVIDER) {
        std::vector<ProviderRecord> records;
        if (const HRESULT hr = ListProviderRecords(records); FAILED(hr)) return hr;
        const bool none = records.empty();
        const HRESULT hr = MakeProviderEnumerator(std::move(records), enumerator);
        return FAILED(hr) ? hr : none ? S_FALSE : S_OK;
      }
      return E_INVALIDARG;
    });
  }

  HRESULT STDMETHODCALLTYPE ExposeSnapshot(VSS_ID id, VSS_PWSZ path_from_root, LONG attributes,
                                           VSS_PWSZ target, VSS_PWSZ* exposed) override {
    return ComBoundary([&]() -> HRESULT {
      if (const auto fault = InjectedFault("IVssBackupComponents::ExposeSnapshot", exposed)) {
        return *fault;
      }
      if (exposed == nullptr) return E_POINTER;
      *exposed = nullptr;
      // Only local exposure of the whole volume at a given target is accepted.
      if (attributes != VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY || path_from_root != nullptr ||
          target == nullptr) {
        return E_INVALIDARG;
      }
      std::lock_guard guard(mutex_);
      if (!initialized_ || busy_) return VSS_E_BAD_STATE;
      CatalogueCopies copies;
      if (const HRESULT hr = ReadShadowCopies(copies); FAILED(hr)) return hr;
      const auto copy = FindShadowCopy(*copies, id);
      if (!copy) return VSS_E_OBJECT_NOT_FOUND;
      // Only a persistent shadow copy is exposed locally, and only once.
      if (!IsPersistent(copy->attributes) || !copy->exposed_name.empty()) return E_INVALIDARG;
      return UnexpectedOnFailure([&]() -> HRESULT {
        const std::wstring name = target;
        if (const HRESULT hr = CheckExposureTarget(name); FAILED(hr)) return hr;
        const auto disk = DiskNumberOf(copy->snapshot_disk);
        const win32::HostView host = win32::HostView::Now();
        // A system-provider copy is found by its own volume; any other provider's copy is found by
        // the disk it made, and a copy whose disk number cannot be read is not found.
        const win32::Volume* volume = IsEqualGUID(copy->provider_id, kSystemProviderId)
                                          ? host.FindVolume(SystemShadowCopyVolume(copy->id))
                                          : (disk ? host.FindVolumeOfDisk(*disk) : nullptr);
        if (volume == nullptr) return VSS_E_OBJECT_NOT_FOUND;
        try {
          win32::MountVolume(volume->name, name);
          win32::SetVolumeReadOnly(volume->name, true);
        } catch (const win32::HostAdminError&) {
          return E_INVALIDARG;
        }
        // The catalogue records the exposed name and the attribute, which makes a second exposure
        // of the same copy fail the check above.
        ChangeCatalogue([&](std::vector<ShadowCopy>& stored) {
          for (ShadowCopy& c : stored) {
            if (!IsEqualGUID(c.id, id)) continue;
            c.exposed_name = ToUtf8(name);
            c.attributes |= VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY;
          }
          return true;
        });
        *exposed = TaskText(name);
        return *exposed == nullptr ? E_OUTOFMEMORY : S_OK;
      });
    });
  }

 private:
  // REQUIRES: mutex_ held.
  HRESULT Start(IVssAsync** async, std::function<HRESULT()> work) {
    if (async == nullptr) return E_POINTER;
    // A test's status stands in for the work, which is not run.
    if (const auto status = InjectedAsyncStatus()) {
      return MakeFinishedAsyncOperation(*status, async);
    }
    // Made before the reference below is taken: making it may run out of
    // memory, and the reference would then never be given back.
    std::function<HRESULT()> operation = [this, work = std::move(work)] {
      HRESULT result = S_OK;
      {
        // The work takes the mutex on the operation's thread, so it waits until the call that
        // started it has returned and released the lock.
        std::lock_guard guard(mutex_);
        result = ComBoundary([&] { return work(); });
        // busy_ is cleared under the same lock that covers the work, so no other call sees the
        // object idle while work runs.
        busy_ = false;
      }
      // The reference is given back only after the guard is gone: the last release runs the
      // destructor, which takes the mutex itself.
      Release();
      return result;
    };
    busy_ = true;
    // The operation holds the object until its work is done, so that a
    // requestor may release the object without waiting.
    AddRef();
    const HRESULT hr = StartAsyncOperation(std::move(operation), async);
    if (FAILED(hr)) {
      busy_ = false;
      Release();  // the operation never started; the caller still holds one
    }
    return hr;
  }

  // The process's provider side, its failures answered as
  // VSS_E_UNEXPECTED.
  static HRESULT WithService(const std::function<HRESULT(VssService&)>& use) {
    return UnexpectedOnFailure([&] { return UseProcessService(use); });
  }

  // On the operation's thread. REQUIRES: mutex_ held.
  HRESULT MakeSet() {
    // Writers take part only when metadata was gathered and the context does not exclude them.
    const bool with_writers = writers_ && WithWriters(context_);
    SetRequest request;
    request.disk_paths = disk_paths_;
    request.ids = {set_id_, snapshot_ids_};
    request.providers = providers_;
    if (with_writers) {
      if (const HRESULT hr = RunWriters(WriterPhase::kPrepareSnapshot); FAILED(hr)) return hr;
      // A veto raised during preparation abandons the writers and fails the set before any
      // provider is asked.
      if (const auto veto = writers_->SnapshotSetVeto()) {
        writers_->Abandon();
        return veto->failure;
      }
      // These calls take no lock; they run inside CreateSnapshotSet while this thread already
      // holds mutex_.
      request.freeze = [this] { return FreezeWriters(); };
      request.thaw = [this] { return ThawWriters(); };
    }
    SetResult result;
    const HRESULT started = WithService([&](VssService& service) {
      // A failure to reach the service is answered at once; the set's own outcome comes back in
      // result.result.
      result = service.CreateSnapshotSet(*set_lock_, request, context_);
      return S_OK;
    });
    if (FAILED(started)) return started;
    if (FAILED(result.result)) {
      if (with_writers) writers_->Abandon();
      return result.result;
    }
    if (with_writers) {
      if (const HRESULT hr = RunWriters(WriterPhase::kPostSnapshot); FAILED(hr)) return hr;
    }
    const bool auto_release = IsAutoRelease(context_);
    // Auto-release copies are stamped with this process as owner, so they can be released once it
    // has ended. They are also remembered for this object's destructor.
    if (auto_release) {
      const HRESULT owned = UnexpectedOnFailure([&] {
        ChangeCatalogue([&](std::vector<ShadowCopy>& stored) {
          for (ShadowCopy& copy : stored) {
            for (const ShadowCopy& made : result.shadow_copies) {
              if (IsEqualGUID(copy.id, made.id)) copy.owner = CurrentProcess();
            }
          }
          return true;
        });
        return S_OK;
      });
      if (FAILED(owned)) return owned;
      for (const ShadowCopy& copy : result.shadow_copies) auto_release_.push_back(copy.id);
    }
    set_done_ = true;
    // VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED: those that arrived stay listed.
    return result.result;
  }

  // Just before the providers' PreCommitSnapshots, on the operation's
  // thread. REQUIRES: mutex_ held.
  HRESULT FreezeWriters() {
    if (const HRESULT hr = RunWriters(WriterPhase::kFreeze); FAILED(hr)) return hr;
    // The time is taken after the writers have frozen, and ThawWriters measures from it.
    frozen_at_ = CurrentVssClock().Now();
    const auto veto = writers_->SnapshotSetVeto();
    return veto ? veto->failure : S_OK;
  }

  // Right after the providers' PostCommitSnapshots. A writer kept frozen
  // past its limit has given up the freeze by now: the shadow copies would
  // not hold its data as it was at one moment. REQUIRES: mutex_ held.
  HRESULT ThawWriters() {
    // The timeout is recorded before the thaw phase runs, so the writers learn of it before the
    // veto is read.
    if (CurrentVssClock().Now() - frozen_at_ > kWriterFreezeLimit) writers_->TimeOutFreeze();
    if (const HRESULT hr = RunWriters(WriterPhase::kThaw); FAILED(hr)) return hr;
    const auto veto = writers_->SnapshotSetVeto();
    return veto ? veto->failure : S_OK;
  }

  // The writers' part of a phase, when writers take part. REQUIRES: mutex_
  // held.
  HRESULT RunWriters(WriterPhase phase) {
    // Without a session, or under a context that excludes writers, each phase succeeds without
    // doing anything.
    if (!writers_ || !WithWriters(context_)) return S_OK;
    return writers_->Run(phase);
  }

  // REQUIRES: mutex_ held.
  const SelectedComponent* FindSelected(const SelectedComponent& wanted) const {
    for (const SelectedComponent& component : selected_) {
      if (component.Is(wanted)) return &component;
    }
    return nullptr;
  }

  // The service's result (S_FALSE: only the record was left), and what it
  // did in `message`. REQUIRES: mutex_ held.
  HRESULT DeleteOne(const VSS_ID& id, std::string& message) {
    CatalogueCopies copies;
    if (const HRESULT hr = ReadShadowCopies(copies); FAILED(hr)) return hr;
    // An id missing from the catalogue is answered as not found, without asking the service.
    if (!FindShadowCopy(*copies, id)) return VSS_E_OBJECT_NOT_FOUND;
    return WithService([&](VssService& service) { return service.DeleteShadowCopy(id, message); });
  }

  // REQUIRES: mutex_ held.
  HRESULT DeleteOne(const VSS_ID& id) {
    std::string message;
    return DeleteOne(id, message);
  }

  std::mutex mutex_;
  bool initialized_ = false;             // GUARDED_BY(mutex_)
  // Set by Start while an operation's work is pending or running; calls that start work or change
  // the set refuse while it is set.
  bool busy_ = false;                    // an operation runs; GUARDED_BY(mutex_)
  bool metadata_gathered_ = false;       // GUARDED_BY(mutex_)
  bool status_gathered_ = false;         // GUARDED_BY(mutex_)
  bool set_started_ = false;             // GUARDED_BY(mutex_)
  bool set_done_ = false;                // GUARDED_BY(mutex_)
  bool prepared_ = false;                // GUARDED_BY(mutex_)
  // Stays VSS_CTX_BACKUP unless SetContext changes it, so a set can start without calling
  // SetContext.
  LONG context_ = VSS_CTX_BACKUP;        // GUARDED_BY(mutex_)
  // Limits SetContext to one call per object.
  bool context_set_ = false;             // GUARDED_BY(mutex_)
  VSS_ID set_id_{};                      // GUARDED_BY(mutex_)
  std::vector<std::string> disk_paths_;  // GUARDED_BY(mutex_)
  std::vector<VSS_ID> snapshot_ids_;     // GUARDED_BY(mutex_)
  std::vector<VSS_ID> providers_;  // chosen for each disk at AddToSnapshotSet; GUARDED_BY(mutex_)
  std::optional<SnapshotSetLock> set_lock_;   // GUARDED_BY(mutex_)
  VssClock::TimePoint frozen_at_;             // GUARDED_BY(mutex_)
  std::vector<VSS_ID> auto_release_;          // GUARDED_BY(mutex_)
  // Empty until GatherWriterMetadata reads the definitions; once filled, it is never reset.
  std::optional<WriterSession> writers_;      // GUARDED_BY(mutex_)
  // The writers in the order that GetWriterMetadata's index follows.
  std::vector<WriterDefinition> identified_;  // GUARDED_BY(mutex_)
  std::vector<SelectedComponent> selected_;   // GUARDED_BY(mutex_)
  std::vector<WriterStatus> statuses_;        // GUARDED_BY(mutex_)
};

}  // namespace

namespace {

// The catalogue as last read holding no auto-release shadow copy at all:
// a dialog makes a requestor object for each row it lists, and each would
// otherwise look through every record again although the catalogue has not
// changed. A change makes a new list, which is looked through once.
class CatalogueWithoutOwners {
 public:
  bool Is(const CatalogueCopies& copies) {
    const std::lock_guard lock(mutex_);
    // The comparison is by pointer, not by content, and a remembered list that nobody holds any
    // more matches nothing.
    return seen_.lock() == copies;
  }
  void Remember(const CatalogueCopies& copies) {
    const std::lock_guard lock(mutex_);
    seen_ = copies;
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<const std::vector<ShadowCopy>> seen_;  // GUARDED_BY(mutex_)
};

CatalogueWithoutOwners catalogue_without_owners;

}  // namespace

// Deletes catalogue copies whose owning process is no longer running, and answers how many the
// service deleted.
int ReleaseOrphanedShadowCopies() {
  CatalogueCopies copies;
  // A catalogue that cannot be read is treated as having nothing to release.
  if (FAILED(ReadShadowCopies(copies)) || catalogue_without_owners.Is(copies)) return 0;
  std::vector<VSS_ID> orphans;
  bool owned = false;
  for (const ShadowCopy& copy : *copies) {
    owned = owned || copy.owner.has_value();
    if (copy.owner && !IsRunning(*copy.owner)) orphans.push_back(copy.id);
  }
  // Remembered only when no copy has an owner, because an owner may end without the catalogue
  // changing, and a catalogue with owners must be looked at again.
  if (!owned) catalogue_without_owners.Remember(copies);
  if (orphans.empty()) return 0;
  int released = 0;
  // A provider side that cannot be had leaves them to the next object made.
  (void)UnexpectedOnFailure([&] {
    return UseProcessService([&](VssService& service) {
      for (const VSS_ID& id : orphans) {
        std::string message;
        // A failed deletion is not counted and does not stop the others.
        if (SUCCEEDED(service.DeleteShadowCopy(id, message))) ++released;
      }
      return S_OK;
    });
  });
  return released;
}

}  // namespace vosk::vss

HRESULT CreateVssBackupComponents(IVssBackupComponents** backup) {
  return ComBoundary([&]() -> HRESULT {
    if (const auto fault = vosk::vss::InjectedFault("CreateVssBackupComponents", backup)) {
      return *fault;
    }
    // A null output pointer answers E_INVALIDARG, not E_POINTER.
    if (backup == nullptr) return E_INVALIDARG;
    (void)vosk::vss::ReleaseOrphanedShadowCopies();
    *backup = new (std::nothrow) vosk::vss::BackupComponents();
    return *backup == nullptr ? E_OUTOFMEMORY : S_OK;
  });
}

void VssFreeSnapshotProperties(VSS_SNAPSHOT_PROP* prop) {
  if (prop == nullptr) return;
  // Each string is freed and then nulled, so a second call on the same record frees nothing.
  for (VSS_PWSZ* text : {&prop->m_pwszSnapshotDeviceObject, &prop->m_pwszOriginalVolumeName,
                         &prop->m_pwszOriginatingMachine, &prop->m_pwszServiceMachine,
                         &prop->m_pwszExposedName, &prop->m_pwszExposedPath}) {
    CoTaskMemFree(*text);
    *text = nullptr;
  }
}
