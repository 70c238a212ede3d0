// The metadata a writer gives a requestor, as the Windows interfaces show it:
// IVssExamineWriterMetadata over one writer definition, and the component,
// file descriptor and dependency objects it hands out. Each object is
// reference counted and keeps alive the part of the definition it shows, so
// a component or descriptor stays valid after the object that gave it is
// released. The objects never change after they are made: every method is
// safe from any thread.
//
// What the methods answer, beyond the Windows contract:
//   - every text is a new BSTR that the caller frees with SysFreeString;
//   - a null out-pointer: E_POINTER; an index past the end of its list:
//     E_INVALIDARG; a BSTR or object that cannot be allocated: E_OUTOFMEMORY;
//     on any failure each interface or BSTR out-pointer is set to null;
//   - no included files (GetFileCounts answers 0 for them);
//   - GetRestoreMethod: VSS_RME_RESTORE_IF_CAN_REPLACE, no service, no user
//     procedure (empty texts), VSS_WRE_NEVER, no reboot, no mappings;
//   - GetBackupTypeMask: every backup and snapshot type required, as the
//     writer API records a file added without a mask;
//   - GetComponentInfo: a record from the task allocator, to be given back to
//     FreeComponentInfo of any component, which frees its texts with it; no
//     icon, no restore metadata, not selectable for restore, no flags;
//   - QueryInterface answers IUnknown, and IID_IVssExamineWriterMetadata on
//     the writer's object; the other three interfaces have no published
//     interface ids, so their objects answer E_NOINTERFACE for all else.
#pragma once

#include "vosk_platform.h"
#include "vss/writer_definitions.h"

namespace vosk::vss {

// A new metadata object over a copy of `writer`, with one reference for the
// caller. E_POINTER for a null `metadata`; throws std::bad_alloc, for the
// COM method that asked for it to answer.
[[nodiscard]] HRESULT MakeWriterMetadata(const WriterDefinition& writer,
                                         IVssExamineWriterMetadata** metadata);

}  // namespace vosk::vss
