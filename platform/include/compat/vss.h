// The VSS provider-side types and interfaces for the Linux target, with the
// values, method order and interface ids of the Windows headers.
#pragma once

#include "base_types.h"
#include "com.h"
#include "hresult.h"
#include "vds.h"

// A bare pointer: who owns the string is set by each call's contract, not by this type.
typedef WCHAR* VSS_PWSZ;
typedef LONGLONG VSS_TIMESTAMP;

// The values follow the order in which a snapshot passes through creation. VSS_SS_COUNT is a bound
// for arrays indexed by state, not a state.
typedef enum _VSS_SNAPSHOT_STATE {
  VSS_SS_UNKNOWN = 0,
  VSS_SS_PREPARING = 1,
  VSS_SS_PROCESSING_PREPARE = 2,
  VSS_SS_PREPARED = 3,
  VSS_SS_PROCESSING_PRECOMMIT = 4,
  VSS_SS_PRECOMMITTED = 5,
  VSS_SS_PROCESSING_COMMIT = 6,
  VSS_SS_COMMITTED = 7,
  VSS_SS_PROCESSING_POSTCOMMIT = 8,
  VSS_SS_PROCESSING_PREFINALCOMMIT = 9,
  VSS_SS_PREFINALCOMMITTED = 10,
  VSS_SS_PROCESSING_POSTFINALCOMMIT = 11,
  VSS_SS_CREATED = 12,
  VSS_SS_ABORTED = 13,
  VSS_SS_DELETED = 14,
  VSS_SS_POSTCOMMITTED = 15,
  VSS_SS_COUNT = 16
} VSS_SNAPSHOT_STATE;

// Bit flags, held as the LONG lContext of the calls below and in m_lSnapshotAttributes. The low
// byte and the bits from 0x10000 upward are separate groups.
typedef enum _VSS_VOLUME_SNAPSHOT_ATTRIBUTES {
  VSS_VOLSNAP_ATTR_PERSISTENT = 0x1,
  VSS_VOLSNAP_ATTR_NO_AUTORECOVERY = 0x2,
  VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE = 0x4,
  VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE = 0x8,
  VSS_VOLSNAP_ATTR_NO_WRITERS = 0x10,
  VSS_VOLSNAP_ATTR_TRANSPORTABLE = 0x20,
  VSS_VOLSNAP_ATTR_NOT_SURFACED = 0x40,
  VSS_VOLSNAP_ATTR_NOT_TRANSACTED = 0x80,
  VSS_VOLSNAP_ATTR_HARDWARE_ASSISTED = 0x10000,
  VSS_VOLSNAP_ATTR_DIFFERENTIAL = 0x20000,
  VSS_VOLSNAP_ATTR_PLEX = 0x40000,
  VSS_VOLSNAP_ATTR_IMPORTED = 0x80000,
  VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY = 0x100000,
  VSS_VOLSNAP_ATTR_EXPOSED_REMOTELY = 0x200000,
  VSS_VOLSNAP_ATTR_AUTORECOVER = 0x400000,
  VSS_VOLSNAP_ATTR_ROLLBACK_RECOVERY = 0x800000,
  VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT = 0x1000000,
  VSS_VOLSNAP_ATTR_TXF_RECOVERY = 0x2000000
} VSS_VOLUME_SNAPSHOT_ATTRIBUTES;

// Each context is an OR of attribute bits. VSS_CTX_APP_ROLLBACK is 0x1|0x8 = 0x9,
// VSS_CTX_NAS_ROLLBACK adds 0x10 for 0x19, and VSS_CTX_CLIENT_ACCESSIBLE is 0x1|0x4|0x8|0x10 =
// 0x1D.
typedef enum _VSS_SNAPSHOT_CONTEXT {
  VSS_CTX_BACKUP = 0x0,
  VSS_CTX_FILE_SHARE_BACKUP = VSS_VOLSNAP_ATTR_NO_WRITERS,
  VSS_CTX_NAS_ROLLBACK =
      VSS_VOLSNAP_ATTR_PERSISTENT | VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE | VSS_VOLSNAP_ATTR_NO_WRITERS,
  VSS_CTX_APP_ROLLBACK = VSS_VOLSNAP_ATTR_PERSISTENT | VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE,
  VSS_CTX_CLIENT_ACCESSIBLE = VSS_VOLSNAP_ATTR_PERSISTENT | VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE |
                              VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE | VSS_VOLSNAP_ATTR_NO_WRITERS,
  VSS_CTX_CLIENT_ACCESSIBLE_WRITERS = VSS_VOLSNAP_ATTR_PERSISTENT |
                                      VSS_VOLSNAP_ATTR_CLIENT_ACCESSIBLE |
                                      VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE,
  // The cast keeps the enumerator within int, giving -1 with every bit set. As an lContext it
  // therefore covers every attribute bit.
  VSS_CTX_ALL = (int)0xffffffff
} VSS_SNAPSHOT_CONTEXT;

typedef enum _VSS_PROVIDER_TYPE {
  VSS_PROV_UNKNOWN = 0,
  VSS_PROV_SYSTEM = 1,
  VSS_PROV_SOFTWARE = 2,
  VSS_PROV_HARDWARE = 3,
  VSS_PROV_FILESHARE = 4
} VSS_PROVIDER_TYPE;

// Each method takes the snapshot set id, so one provider object can follow several sets. The
// coordinator steps a set through these calls in declaration order and calls AbortSnapshots
// instead when a set is given up.
struct IVssProviderCreateSnapshotSet : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EndPrepareSnapshots(VSS_ID SnapshotSetId) = 0;
  virtual HRESULT STDMETHODCALLTYPE PreCommitSnapshots(VSS_ID SnapshotSetId) = 0;
  virtual HRESULT STDMETHODCALLTYPE CommitSnapshots(VSS_ID SnapshotSetId) = 0;
  // lSnapshotsCount is the number of snapshots in the set being committed.
  virtual HRESULT STDMETHODCALLTYPE PostCommitSnapshots(VSS_ID SnapshotSetId,
                                                        LONG lSnapshotsCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE PreFinalCommitSnapshots(VSS_ID SnapshotSetId) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostFinalCommitSnapshots(VSS_ID SnapshotSetId) = 0;
  virtual HRESULT STDMETHODCALLTYPE AbortSnapshots(VSS_ID SnapshotSetId) = 0;
};

// OnLoad receives a callback object the provider may keep; by COM's rules it must AddRef it to
// hold it. With bForceUnload TRUE the provider is not offered a refusal.
struct IVssProviderNotifications : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnLoad(IUnknown* pCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUnload(BOOL bForceUnload) = 0;
};

struct IVssHardwareSnapshotProvider : public IUnknown {
  // rgwszDevices and pLunInformation are parallel arrays of lLunCount entries. The verdict goes to
  // *pbIsSupported, not into the HRESULT, which only reports whether the call worked.
  virtual HRESULT STDMETHODCALLTYPE AreLunsSupported(LONG lLunCount, LONG lContext,
                                                     VSS_PWSZ* rgwszDevices,
                                                     VDS_LUN_INFORMATION* pLunInformation,
                                                     BOOL* pbIsSupported) = 0;
  // Completes a LUN record for one device name and reports through *pbIsSupported whether the
  // provider handles it.
  virtual HRESULT STDMETHODCALLTYPE FillInLunInfo(VSS_PWSZ wszDeviceName,
                                                  VDS_LUN_INFORMATION* pLunInfo,
                                                  BOOL* pbIsSupported) = 0;
  // rgDeviceNames and rgLunInformation are parallel arrays of lLunCount entries. lContext carries
  // a VSS_SNAPSHOT_CONTEXT value.
  virtual HRESULT STDMETHODCALLTYPE BeginPrepareSnapshot(VSS_ID SnapshotSetId, VSS_ID SnapshotId,
                                                         LONG lContext, LONG lLunCount,
                                                         VSS_PWSZ* rgDeviceNames,
                                                         VDS_LUN_INFORMATION* rgLunInformation) = 0;
  // All three arrays hold lLunCount entries. The provider fills rgDestinationLuns entry by entry
  // for the matching source LUN.
  virtual HRESULT STDMETHODCALLTYPE GetTargetLuns(LONG lLunCount, VSS_PWSZ* rgDeviceNames,
                                                  VDS_LUN_INFORMATION* rgSourceLuns,
                                                  VDS_LUN_INFORMATION* rgDestinationLuns) = 0;
  // rgSourceLuns holds lLunCount records.
  virtual HRESULT STDMETHODCALLTYPE LocateLuns(LONG lLunCount,
                                               VDS_LUN_INFORMATION* rgSourceLuns) = 0;
  // Reports one device, named with its LUN record.
  virtual HRESULT STDMETHODCALLTYPE OnLunEmpty(VSS_PWSZ wszDeviceName,
                                               VDS_LUN_INFORMATION* pInformation) = 0;
};

// Requestor-side enumeration of VSS objects: compat/vss_requestor.h.
struct IVssEnumObject;

// RegisterProvider takes its ids and CLSID by value. QueryProviders returns an enumerator that the
// caller must Release.
struct IVssAdmin : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterProvider(VSS_ID pProviderId, CLSID ClassId,
                                                     VSS_PWSZ pwszProviderName,
                                                     VSS_PROVIDER_TYPE eProviderType,
                                                     VSS_PWSZ pwszProviderVersion,
                                                     VSS_ID ProviderVersionId) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnregisterProvider(VSS_ID ProviderId) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryProviders(IVssEnumObject** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE AbortAllSnapshotsInProgress() = 0;
};

// Lookups compare all sixteen bytes of an id, so each constant must keep exactly these fields.
constexpr IID IID_IVssAdmin = {
    0x77ed5996, 0x2f63, 0x11d3, {0x8a, 0x39, 0x00, 0xc0, 0x4f, 0x72, 0xd8, 0xe3}};
constexpr CLSID CLSID_VSSCoordinator = {
    0xe579ab5f, 0x1cc4, 0x44b4, {0xbe, 0xd9, 0xde, 0x09, 0x91, 0xff, 0x06, 0x23}};

constexpr IID IID_IVssProviderCreateSnapshotSet = {
    0x5f894e5b, 0x1e39, 0x4778, {0x8e, 0x23, 0x9a, 0xba, 0xd9, 0xf0, 0xe0, 0x8c}};
constexpr IID IID_IVssProviderNotifications = {
    0xe561901f, 0x03a5, 0x4afe, {0x86, 0xd0, 0x72, 0xba, 0xee, 0xce, 0x70, 0x04}};
constexpr IID IID_IVssHardwareSnapshotProvider = {
    0x9593a157, 0x44e9, 0x4344, {0xbb, 0xeb, 0x44, 0xfb, 0xf9, 0xb0, 0x6b, 0x10}};
