// The SCSI port driver's request records for the Linux target, in the field
// order and with the types and values Windows gives them, so that the code
// which fills and reads them builds and is tested on both targets. Only the
// SCSI code includes it (on Windows it includes the toolchain's own
// <ntddscsi.h> instead). Declarations only: no state, no threading concerns.
#pragma once

#include "base_types.h"

// Values of SCSI_PASS_THROUGH_DIRECT::DataIn.
#define SCSI_IOCTL_DATA_OUT 0
#define SCSI_IOCTL_DATA_IN 1

// The request of IOCTL_SCSI_PASS_THROUGH_DIRECT. DataBuffer is
// pointer-sized, so the record is 56 bytes on x64 and 44 on x86;
// SenseInfoOffset counts from the start of the record.
typedef struct _SCSI_PASS_THROUGH_DIRECT {
  USHORT Length;
  UCHAR ScsiStatus;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
  UCHAR CdbLength;
  UCHAR SenseInfoLength;
  UCHAR DataIn;
  ULONG DataTransferLength;
  ULONG TimeOutValue;
  PVOID DataBuffer;
  ULONG SenseInfoOffset;
  UCHAR Cdb[16];
} SCSI_PASS_THROUGH_DIRECT;

// The answer of IOCTL_SCSI_GET_ADDRESS: the adapter ("port") and the
// device's position on it.
typedef struct _SCSI_ADDRESS {
  ULONG Length;
  UCHAR PortNumber;
  UCHAR PathId;
  UCHAR TargetId;
  UCHAR Lun;
} SCSI_ADDRESS;
