// What the emulated disks hold: for every LUN of an array, every snapshot
// and every disk of another make, a plain directory of files under the
// state root, in "lun-data":
//   <system id, 16 hex digits>-<LUN id>/              a LUN's data
//   <system id>-<LUN id>-snapshot-<tag>/              a snapshot's data, which
//                                                     the LUN exporting it shows
//   disk-<WWN, 16 hex digits>/                        a disk of another make
// A snapshot is a point-in-time copy of its LUN's directory, taken and
// deleted by the array's commands under the store's lock; the host reads and
// writes the files directly. Directories are made on demand, so one that is
// gone (or older than this layout) comes back empty. Thread-compatible.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/tree_copy.h"
#include "emulator/array_model.h"

namespace vosk::emulator {

// Where each kind of disk's data lives; these make nothing.
std::filesystem::path LunDataDirectory(const std::filesystem::path& state_root,
                                       std::uint64_t system_id, std::uint32_t lun_id);
std::filesystem::path SnapshotDataDirectory(const std::filesystem::path& state_root,
                                            std::uint64_t system_id, std::uint32_t lun_id,
                                            std::uint32_t tag);
std::filesystem::path ForeignDiskDataDirectory(const std::filesystem::path& state_root,
                                               std::uint32_t disk_number);
// What `lun` of array `system_id` shows: its own data, or for the LUN that
// exports a snapshot, the snapshot's.
std::filesystem::path PresentedDataDirectory(const std::filesystem::path& state_root,
                                             std::uint64_t system_id, const Lun& lun);

// The data directory of a disk the host sees (an array's LUN, a LUN that
// exports a snapshot, or a disk of another make), made with its parents when
// it is not there. Throws std::invalid_argument when `disk` names a LUN that
// `state` does not have, std::filesystem::filesystem_error when the
// directory cannot be made.
std::filesystem::path DiskDataDirectory(const std::filesystem::path& state_root,
                                        const EmulatorState& state, const HostPath& disk);

// Makes the data directories of every LUN and every disk of another make in
// `state` that has none yet. Throws std::filesystem::filesystem_error.
void MakeDataDirectories(const std::filesystem::path& state_root, const EmulatorState& state);

// Makes snapshot `tag` of the LUN a copy of the LUN's data as it is now. The
// copy is made beside the snapshot's directory and renamed into place, so a
// process killed meanwhile leaves no part of it under the snapshot's name;
// what such a process left (a partial copy, or a whole one whose snapshot
// the state never recorded) is removed first. Throws as CopyTree, leaving
// no data for the snapshot. REQUIRES: the store's lock held.
CopyStats TakeSnapshotData(const std::filesystem::path& state_root, std::uint64_t system_id,
                           std::uint32_t lun_id, std::uint32_t tag,
                           CopyMethod first = CopyMethod::kReflink);

// Removes the data of snapshot `tag` of the LUN, if there is any. Throws
// std::filesystem::filesystem_error. REQUIRES: the store's lock held.
void DeleteSnapshotData(const std::filesystem::path& state_root, std::uint64_t system_id,
                        std::uint32_t lun_id, std::uint32_t tag);

}  // namespace vosk::emulator
