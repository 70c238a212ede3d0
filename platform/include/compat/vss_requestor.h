// The VSS requestor types and interfaces for the Linux target: the backup
// components, asynchronous operations, object enumeration and writer
// metadata, with the values, field order and interface ids of the Windows
// headers. Each interface declares the methods the client calls, in their
// Windows order.
#pragma once

#include "base_types.h"
#include "com.h"
#include "hresult.h"
#include "vss.h"

// One byte, unlike BOOL. The boolean fields and out parameters below must be given a boolean,
// never a BOOL* or a bool*.
typedef unsigned char boolean;

// No time limit: the default of IVssAsync::Wait.
#define INFINITE 0xFFFFFFFFu

// Query and DeleteSnapshots take these both for the object asked about and for the kind of object
// returned. VSS_OBJECT_TYPE_COUNT bounds the range and is not a kind.
typedef enum _VSS_OBJECT_TYPE {
  VSS_OBJECT_UNKNOWN = 0,
  VSS_OBJECT_NONE = 1,
  VSS_OBJECT_SNAPSHOT_SET = 2,
  VSS_OBJECT_SNAPSHOT = 3,
  VSS_OBJECT_PROVIDER = 4,
  VSS_OBJECT_TYPE_COUNT = 5
} VSS_OBJECT_TYPE;

// The FAILED_AT values fill 6 through 15, and 1 through 5 are the stable and waiting states.
// VSS_WS_COUNT bounds arrays indexed by state.
typedef enum _VSS_WRITER_STATE {
  VSS_WS_UNKNOWN = 0,
  VSS_WS_STABLE = 1,
  VSS_WS_WAITING_FOR_FREEZE = 2,
  VSS_WS_WAITING_FOR_THAW = 3,
  VSS_WS_WAITING_FOR_POST_SNAPSHOT = 4,
  VSS_WS_WAITING_FOR_BACKUP_COMPLETE = 5,
  VSS_WS_FAILED_AT_IDENTIFY = 6,
  VSS_WS_FAILED_AT_PREPARE_BACKUP = 7,
  VSS_WS_FAILED_AT_PREPARE_SNAPSHOT = 8,
  VSS_WS_FAILED_AT_FREEZE = 9,
  VSS_WS_FAILED_AT_THAW = 10,
  VSS_WS_FAILED_AT_POST_SNAPSHOT = 11,
  VSS_WS_FAILED_AT_BACKUP_COMPLETE = 12,
  VSS_WS_FAILED_AT_PRE_RESTORE = 13,
  VSS_WS_FAILED_AT_POST_RESTORE = 14,
  VSS_WS_FAILED_AT_BACKUPSHUTDOWN = 15,
  VSS_WS_COUNT = 16
} VSS_WRITER_STATE;

// Passed as the backupType of SetBackupState.
typedef enum _VSS_BACKUP_TYPE {
  VSS_BT_UNDEFINED = 0,
  VSS_BT_FULL = 1,
  VSS_BT_INCREMENTAL = 2,
  VSS_BT_DIFFERENTIAL = 3,
  VSS_BT_LOG = 4,
  VSS_BT_COPY = 5,
  VSS_BT_OTHER = 6
} VSS_BACKUP_TYPE;

typedef enum VSS_USAGE_TYPE {
  VSS_UT_UNDEFINED = 0,
  VSS_UT_BOOTABLESYSTEMSTATE = 1,
  VSS_UT_SYSTEMSERVICE = 2,
  VSS_UT_USERDATA = 3,
  VSS_UT_OTHER = 4
} VSS_USAGE_TYPE;

typedef enum VSS_SOURCE_TYPE {
  VSS_ST_UNDEFINED = 0,
  VSS_ST_TRANSACTEDDB = 1,
  VSS_ST_NONTRANSACTEDDB = 2,
  VSS_ST_OTHER = 3
} VSS_SOURCE_TYPE;

// VSS_RME_RESTORE_STOP_START, 8, comes after VSS_RME_CUSTOM, so code must not treat VSS_RME_CUSTOM
// as the highest value.
typedef enum VSS_RESTOREMETHOD_ENUM {
  VSS_RME_UNDEFINED = 0,
  VSS_RME_RESTORE_IF_NOT_THERE = 1,
  VSS_RME_RESTORE_IF_CAN_REPLACE = 2,
  VSS_RME_STOP_RESTORE_START = 3,
  VSS_RME_RESTORE_TO_ALTERNATE_LOCATION = 4,
  VSS_RME_RESTORE_AT_REBOOT = 5,
  VSS_RME_RESTORE_AT_REBOOT_IF_CANNOT_REPLACE = 6,
  VSS_RME_CUSTOM = 7,
  VSS_RME_RESTORE_STOP_START = 8
} VSS_RESTOREMETHOD_ENUM;

typedef enum VSS_WRITERRESTORE_ENUM {
  VSS_WRE_UNDEFINED = 0,
  VSS_WRE_NEVER = 1,
  VSS_WRE_IF_REPLACE_FAILS = 2,
  VSS_WRE_ALWAYS = 3
} VSS_WRITERRESTORE_ENUM;

typedef enum VSS_COMPONENT_TYPE {
  VSS_CT_UNDEFINED = 0,
  VSS_CT_DATABASE = 1,
  VSS_CT_FILEGROUP = 2
} VSS_COMPONENT_TYPE;

// The strings belong to the record once GetSnapshotProperties or an enumeration fills it.
// VssFreeSnapshotProperties frees those strings and not the record, so a record on the stack
// works.
struct VSS_SNAPSHOT_PROP {
  VSS_ID m_SnapshotId;
  VSS_ID m_SnapshotSetId;
  LONG m_lSnapshotsCount;
  VSS_PWSZ m_pwszSnapshotDeviceObject;
  VSS_PWSZ m_pwszOriginalVolumeName;
  VSS_PWSZ m_pwszOriginatingMachine;
  VSS_PWSZ m_pwszServiceMachine;
  VSS_PWSZ m_pwszExposedName;
  VSS_PWSZ m_pwszExposedPath;
  VSS_ID m_ProviderId;
  // Holds VSS_VOLUME_SNAPSHOT_ATTRIBUTES bits as a LONG.
  LONG m_lSnapshotAttributes;
  VSS_TIMESTAMP m_tsCreationTimestamp;
  VSS_SNAPSHOT_STATE m_eStatus;
};
typedef VSS_SNAPSHOT_PROP* PVSS_SNAPSHOT_PROP;

struct VSS_PROVIDER_PROP {
  VSS_ID m_ProviderId;
  VSS_PWSZ m_pwszProviderName;
  VSS_PROVIDER_TYPE m_eProviderType;
  VSS_PWSZ m_pwszProviderVersion;
  VSS_ID m_ProviderVersionId;
  CLSID m_ClassId;
};
typedef VSS_PROVIDER_PROP* PVSS_PROVIDER_PROP;

// Holds one of two records, and only the member named by the enclosing VSS_OBJECT_PROP::Type may
// be read.
union VSS_OBJECT_UNION {
  VSS_SNAPSHOT_PROP Snap;
  VSS_PROVIDER_PROP Prov;
};

// Type VSS_OBJECT_SNAPSHOT selects Obj.Snap, whose strings go back through
// VssFreeSnapshotProperties(&Obj.Snap). Type VSS_OBJECT_PROVIDER selects Obj.Prov, whose strings
// go back through CoTaskMemFree.
struct VSS_OBJECT_PROP {
  VSS_OBJECT_TYPE Type;
  VSS_OBJECT_UNION Obj;
};
typedef VSS_OBJECT_PROP* PVSS_OBJECT_PROP;

// Obtained through IVssWMComponent::GetComponentInfo and returned through FreeComponentInfo.
// cFileCount, cDatabases, cLogFiles and cDependencies are the exclusive index bounds of GetFile,
// GetDatabaseFile, GetDatabaseLogFile and GetDependency.
struct VSS_COMPONENTINFO {
  VSS_COMPONENT_TYPE type;
  BSTR bstrLogicalPath;
  BSTR bstrComponentName;
  BSTR bstrCaption;
  // The icon's bytes, cbIcon of them. A zero cbIcon means there is no icon.
  BYTE* pbIcon;
  UINT cbIcon;
  boolean bRestoreMetadata;
  boolean bNotifyOnBackupComplete;
  boolean bSelectable;
  boolean bSelectableForRestore;
  DWORD dwComponentFlags;
  UINT cFileCount;
  UINT cDatabases;
  UINT cLogFiles;
  UINT cDependencies;
};
typedef const VSS_COMPONENTINFO* PVSSCOMPONENTINFO;

// By COM's enumerator rules, Next answers S_FALSE when it fills fewer than celt records.
// *pceltFetched tells how many are valid and need freeing.
struct IVssEnumObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VSS_OBJECT_PROP* rgelt,
                                         ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IVssEnumObject** ppenum) = 0;
};

struct IVssAsync : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  // A default argument on a virtual method comes from the static type of the call, so a call
  // through a derived type that does not repeat the default must pass the timeout.
  virtual HRESULT STDMETHODCALLTYPE Wait(DWORD dwMilliseconds = INFINITE) = 0;
  // The HRESULT of Wait only tells whether the wait worked. The operation's own outcome arrives in
  // *pHrResult.
  virtual HRESULT STDMETHODCALLTYPE QueryStatus(HRESULT* pHrResult, INT* pReserved) = 0;
};

// Each BSTR handed out is the caller's, to be freed with SysFreeString.
struct IVssWMFiledesc : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPath(BSTR* pbstrPath) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFilespec(BSTR* pbstrFilespec) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRecursive(boolean* pbRecursive) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAlternateLocation(BSTR* pbstrAlternateLocation) = 0;
  // *pdwTypeMask is a mask of backup types for which this file set applies.
  virtual HRESULT STDMETHODCALLTYPE GetBackupTypeMask(DWORD* pdwTypeMask) = 0;
};

struct IVssWMDependency : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWriterId(VSS_ID* pWriterId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLogicalPath(BSTR* pbstrLogicalPath) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetComponentName(BSTR* pbstrComponentName) = 0;
};

// Each GetComponentInfo must be paired with FreeComponentInfo on the same component. Each
// interface returned by the Get methods must be Released.
struct IVssWMComponent : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetComponentInfo(PVSSCOMPONENTINFO* ppInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeComponentInfo(PVSSCOMPONENTINFO pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFile(UINT iFile, IVssWMFiledesc** ppFiledesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDatabaseFile(UINT iDBFile, IVssWMFiledesc** ppFiledesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDatabaseLogFile(UINT iDbLogFile,
                                                       IVssWMFiledesc** ppFiledesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDependency(UINT iDependency,
                                                  IVssWMDependency** ppDependency) = 0;
};

struct IVssExamineWriterMetadata : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetIdentity(VSS_ID* pidInstance, VSS_ID* pidWriter,
                                                BSTR* pbstrWriterName, VSS_USAGE_TYPE* pUsage,
                                                VSS_SOURCE_TYPE* pSource) = 0;
  // The three counts are the exclusive index bounds of GetIncludeFile, GetExcludeFile and
  // GetComponent.
  virtual HRESULT STDMETHODCALLTYPE GetFileCounts(UINT* pcIncludeFiles, UINT* pcExcludeFiles,
                                                  UINT* pcComponents) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIncludeFile(UINT iFile, IVssWMFiledesc** ppFiledesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExcludeFile(UINT iFile, IVssWMFiledesc** ppFiledesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetComponent(UINT iComponent,
                                                 IVssWMComponent** ppComponent) = 0;
  // *pcMappings counts the alternate location mappings. The BSTR outs are the caller's to free.
  virtual HRESULT STDMETHODCALLTYPE GetRestoreMethod(VSS_RESTOREMETHOD_ENUM* pMethod,
                                                     BSTR* pbstrService,
                                                     BSTR* pbstrUserProcedure,
                                                     VSS_WRITERRESTORE_ENUM* pwriterRestore,
                                                     boolean* pbRebootRequired,
                                                     UINT* pcMappings) = 0;
};

// A requestor calls these in this sequence: InitializeForBackup, SetContext, SetBackupState,
// GatherWriterMetadata, AddComponent, StartSnapshotSet and AddToSnapshotSet, PrepareForBackup,
// DoSnapshotSet, GatherWriterStatus, SetBackupSucceeded, then BackupComplete. Each IVssAsync step
// must be waited on before the next call.
struct IVssBackupComponents : public IUnknown {
  // nullptr starts a new backup, while a document from SaveAsXML carries the state of an earlier
  // one.
  virtual HRESULT STDMETHODCALLTYPE InitializeForBackup(BSTR bstrXML = nullptr) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBackupState(bool bSelectComponents,
                                                   bool bBackupBootableSystemState,
                                                   VSS_BACKUP_TYPE backupType,
                                                   bool bPartialFileSupport = false) = 0;
  // GetWriterMetadataCount and GetWriterMetadata only mean something after this operation's Wait
  // finishes. FreeWriterMetadata releases what it gathered.
  virtual HRESULT STDMETHODCALLTYPE GatherWriterMetadata(IVssAsync** pAsync) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWriterMetadataCount(UINT* pcWriters) = 0;
  // iWriter runs from 0 to one less than the count from GetWriterMetadataCount, and *ppMetadata
  // must be Released.
  virtual HRESULT STDMETHODCALLTYPE GetWriterMetadata(UINT iWriter, VSS_ID* pidInstance,
                                                      IVssExamineWriterMetadata** ppMetadata) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeWriterMetadata() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddComponent(VSS_ID instanceId, VSS_ID writerId,
                                                 VSS_COMPONENT_TYPE ct, LPCWSTR wszLogicalPath,
                                                 LPCWSTR wszComponentName) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrepareForBackup(IVssAsync** ppAsync) = 0;
  // Read the results through GetWriterStatusCount and GetWriterStatus once this operation
  // finishes, then release them with FreeWriterStatus.
  virtual HRESULT STDMETHODCALLTYPE GatherWriterStatus(IVssAsync** pAsync) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWriterStatusCount(UINT* pcWriters) = 0;
  virtual HRESULT STDMETHODCALLTYPE FreeWriterStatus() = 0;
  // *pbstrWriter is the caller's to free with SysFreeString. *phResultFailure holds the writer's
  // failure code when *pnStatus is a FAILED_AT state.
  virtual HRESULT STDMETHODCALLTYPE GetWriterStatus(UINT iWriter, VSS_ID* pidInstance,
                                                    VSS_ID* pidWriter, BSTR* pbstrWriter,
                                                    VSS_WRITER_STATE* pnStatus,
                                                    HRESULT* phResultFailure) = 0;
  // Names the same component as its AddComponent call, by instance, writer, type, logical path and
  // name.
  virtual HRESULT STDMETHODCALLTYPE SetBackupSucceeded(VSS_ID instanceId, VSS_ID writerId,
                                                       VSS_COMPONENT_TYPE ct,
                                                       LPCWSTR wszLogicalPath,
                                                       LPCWSTR wszComponentName,
                                                       bool bSucceded) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveAsXML(BSTR* pbstrXML) = 0;
  virtual HRESULT STDMETHODCALLTYPE BackupComplete(IVssAsync** ppAsync) = 0;
  // Takes a VSS_SNAPSHOT_CONTEXT value as a LONG. By VSS's rules it comes after
  // InitializeForBackup and before StartSnapshotSet.
  virtual HRESULT STDMETHODCALLTYPE SetContext(LONG lContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE StartSnapshotSet(VSS_ID* pSnapshotSetId) = 0;
  // A zero ProviderId lets VSS choose the provider. *pidSnapshot receives the id of the snapshot
  // this volume will get.
  virtual HRESULT STDMETHODCALLTYPE AddToSnapshotSet(VSS_PWSZ pwszVolumeName, VSS_ID ProviderId,
                                                     VSS_ID* pidSnapshot) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoSnapshotSet(IVssAsync** ppAsync) = 0;
  // *plDeletedSnapshots counts the snapshots removed, and *pNondeletedSnapshotID names one that
  // could not be deleted.
  virtual HRESULT STDMETHODCALLTYPE DeleteSnapshots(VSS_ID SourceObjectId,
                                                    VSS_OBJECT_TYPE eSourceObjectType,
                                                    BOOL bForceDelete, LONG* plDeletedSnapshots,
                                                    VSS_ID* pNondeletedSnapshotID) = 0;
  // Fills the caller's record, whose strings must go back through VssFreeSnapshotProperties.
  virtual HRESULT STDMETHODCALLTYPE GetSnapshotProperties(VSS_ID SnapshotId,
                                                          VSS_SNAPSHOT_PROP* pProp) = 0;
  // A zero QueriedObjectId with VSS_OBJECT_NONE and VSS_OBJECT_SNAPSHOT lists every snapshot. The
  // enumerator must be Released.
  virtual HRESULT STDMETHODCALLTYPE Query(VSS_ID QueriedObjectId,
                                          VSS_OBJECT_TYPE eQueriedObjectType,
                                          VSS_OBJECT_TYPE eReturnedObjectsType,
                                          IVssEnumObject** ppEnum) = 0;
  // *pwszExposed is the caller's, to be freed with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE ExposeSnapshot(VSS_ID SnapshotId, VSS_PWSZ wszPathFromRoot,
                                                   LONG lAttributes, VSS_PWSZ wszExpose,
                                                   VSS_PWSZ* pwszExposed) = 0;
};

constexpr IID IID_IVssEnumObject = {
    0xae1c7110, 0x2f60, 0x11d3, {0x8a, 0x39, 0x00, 0xc0, 0x4f, 0x72, 0xd8, 0xe3}};
constexpr IID IID_IVssAsync = {
    0x507c37b4, 0xcf5b, 0x4e95, {0xb0, 0xaf, 0x14, 0xeb, 0x97, 0x67, 0x46, 0x7e}};
constexpr IID IID_IVssExamineWriterMetadata = {
    0x902fcf7f, 0xb7fd, 0x42f8, {0x81, 0xf1, 0xb2, 0xe4, 0x00, 0xb1, 0xe5, 0xbd}};
constexpr IID IID_IVssBackupComponents = {
    0x665c1d5f, 0xc218, 0x414d, {0xa0, 0x5d, 0x7f, 0xef, 0x5f, 0x9d, 0x5c, 0x86}};

// On success *ppBackup holds a reference the caller must Release.
HRESULT CreateVssBackupComponents(IVssBackupComponents** ppBackup);
// Frees the strings held in *pProp but not the record itself.
void VssFreeSnapshotProperties(VSS_SNAPSHOT_PROP* pProp);
