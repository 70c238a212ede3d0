// VssClient: the client's requestor over one VSS backup-components object.
// Every command makes a fresh engine, initialises it with the context the
// command needs, runs one or two operations and destroys it.
//
// Operations answer whether they worked. A failed VSS or COM call has been
// traced and shown (check.h) by the time false comes back; nothing done
// before it is undone. A failed Win32 call or GUID text raises
// HResultError out of the operation. Every operation but Initialize
// requires that Initialize answered true on the same object.
//
// Shadow copies reach the caller through the engine front's notice
// (engine_front.h).
//
// Threading: one engine is used by one thread. The engine never initialises
// COM; its caller's thread must be in the multithreaded apartment.
#pragma once

#include <string>

#include "base/com_ptr.h"
#include "client/engine/vss_records.h"
#include "vosk_platform.h"

namespace vosk::client {

class VssClient {
 public:
  VssClient() = default;
  // Releases the backup-components object before anything else goes; makes
  // no other VSS call (an unfinished set is VSS's affair).
  ~VssClient();
  VssClient(const VssClient&) = delete;
  VssClient& operator=(const VssClient&) = delete;

  // Creates the backup-components object, initialises it for backup with
  // `xmlDoc` (none when empty), sets the context (0 is VSS's default and is
  // not set) and the backup state.
  [[nodiscard]] bool Initialize(DWORD dwContext, const std::wstring& xmlDoc = std::wstring());

  // Waits without a time limit for `pAsync` to end; true when it ended with
  // a success code.
  [[nodiscard]] bool WaitAndCheckForAsyncOperation(IVssAsync* pAsync);

  static std::wstring GetStringFromWriterStatus(VSS_WRITER_STATE eWriterStatus);

  // Hands on every shadow copy of the system (GUID_NULL), or those of one
  // set; true when the listing ran to its end.
  [[nodiscard]] bool QuerySnapshotSet(VSS_ID snapshotSetID);

  // Hands on one shadow copy's current properties.
  [[nodiscard]] bool GetSnapshotProperties(VSS_ID snapshotID);

  // The provider with `providerId`; false, without a box, when there is
  // none (GUID_NULL included).
  [[nodiscard]] bool GetProviderProperties(VSS_ID providerId, ProviderProperties& prop);

  [[nodiscard]] bool DeleteSnapshot(VSS_ID snapshotID);

  // Exposes the shadow copy at a free drive letter ("X:") or under an empty
  // directory; checks both itself first and refuses, with a line and an
  // error box, what VSS would refuse or what would hide files.
  [[nodiscard]] bool ExposeSnapshotLocally(VSS_ID snapshotID, const std::wstring& path);

  DWORD context() const { return m_context; }

 private:
  DWORD m_context = 0;
  ComPtr<IVssBackupComponents> m_pVssObject;
};

// A creation time (UTC file time) in local time: the short date, one space,
// the default time form, in the thread's locale.
std::wstring FileTimeToLocalString(VSS_TIMESTAMP timestamp);

}  // namespace vosk::client
