/*
 * Defines the SnapshotRow constructor. It keeps every property as delivered but nulls the six text
 * pointers, which SnapshotRow must not keep.
 */
#include "client/ui/volume_item.h"

namespace vosk::client {

SnapshotRow::SnapshotRow(const VSS_SNAPSHOT_PROP& prop) : m_prop(prop) {
  m_prop.m_pwszSnapshotDeviceObject = nullptr;
  m_prop.m_pwszOriginalVolumeName = nullptr;
  m_prop.m_pwszOriginatingMachine = nullptr;
  m_prop.m_pwszServiceMachine = nullptr;
  m_prop.m_pwszExposedName = nullptr;
  m_prop.m_pwszExposedPath = nullptr;
}

}  // namespace vosk::client
