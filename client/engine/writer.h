// The writers' metadata as the engine keeps it: a writer, its components,
// their file descriptors and dependencies, each a plain value copied out of
// the VSS interfaces it was read from. The component selection decides on
// these records which components take part in a backup, and the backup's
// completion marks the ones it selected.
//
// Each Initialize reads its record through guarded calls (check.h): a
// failed COM call has been traced and shown when false comes back, and the
// record keeps what was read before it. A descriptor path that cannot be
// expanded or lies on no volume raises HResultError. Every interface and
// string read is released on every way out.
//
// Threading: the records are values; Initialize runs on the engine's
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vosk_platform.h"

namespace vosk::client {

// Which of the writer's lists a descriptor was read from.
enum class VssDescriptorKind : std::uint32_t {
  kExcludeFile = 1,
  kFileGroupFile = 2,
  kDatabaseFile = 3,
  kDatabaseLogFile = 4,
};

struct VssFileDescriptor {
  // Reads the path and filespec, expands the path's environment variables
  // and looks up the volume of the expanded path.
  [[nodiscard]] bool Initialize(IVssWMFiledesc* pFileDesc, VssDescriptorKind descriptorKind);

  // As the writer gives it; may hold environment variables.
  std::wstring path;
  std::wstring filespec;
  VssDescriptorKind kind = VssDescriptorKind::kExcludeFile;
  std::wstring expandedPath;
  // The unique volume name of the expanded path.
  std::wstring affectedVolume;
};

struct VssDependency {
  [[nodiscard]] bool Initialize(IVssWMDependency* pDependency);

  // The GUID text of the writer class depended on.
  std::wstring writerId;
  std::wstring logicalPath;
  std::wstring componentName;
  std::wstring fullPath;
};

struct VssComponent {
  // Reads the component information, its descriptors (files, then database
  // files, then database log files) and its dependencies; a descriptor or
  // dependency is kept even when it could not all be read.
  [[nodiscard]] bool Initialize(const std::wstring& writerNameStr, IVssWMComponent* pComponent);

  // Whether this component's full path, with a final backslash, is a
  // proper prefix of `descendant`'s, the letters A to Z compared without
  // case: \A is an ancestor of \A\B, not of \AB nor of itself.
  bool IsAncestorOf(const VssComponent& descendant) const;

  std::wstring name;
  std::wstring writerName;
  std::wstring logicalPath;
  std::wstring caption;
  VSS_COMPONENT_TYPE type = VSS_CT_UNDEFINED;
  bool isSelectable = false;
  bool notifyOnBackupComplete = false;

  std::wstring fullPath;
  // No other component of the writer is an ancestor of this one.
  bool isTopLevel = false;

  // Set by the component selection.
  bool isExcluded = false;
  bool isExplicitlyIncluded = false;

  // The descriptors' expanded paths, each once whatever its letter case,
  // in ascending order.
  std::vector<std::wstring> affectedPaths;
  // The descriptors' volumes, each once, in order of first appearance.
  std::vector<std::wstring> affectedVolumes;
  std::vector<VssFileDescriptor> descriptors;
  std::vector<VssDependency> dependencies;
};

struct VssWriter {
  // Reads the identity, the restore method, the excluded files and the
  // components, then marks the top-level components. A component is kept
  // even when it could not all be read.
  [[nodiscard]] bool Initialize(IVssExamineWriterMetadata* pMetadata);

  std::wstring name;
  // GUID texts of the writer class and of this instance.
  std::wstring id;
  std::wstring instanceId;
  std::vector<VssComponent> components;
  std::vector<VssFileDescriptor> excludedFiles;

  // Set by the component selection.
  bool isExcluded = false;
};

// A component's or a dependency's path from the writer's root: the logical
// path with a final backslash, then the name, with a leading backslash:
// "" and "X" give \X, "A\B" and "X" give \A\B\X.
std::wstring ComponentFullPath(const std::wstring& logicalPath, const std::wstring& name);

// Marks as top level each component of which no other is an ancestor.
void MarkTopLevelComponents(std::vector<VssComponent>& components);

}  // namespace vosk::client
