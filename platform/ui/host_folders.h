// The host's folders as a folder picker browses them: the drive roots, the
// folders (never files) of a folder, a folder's parent and child, and where
// browsing starts. Paths have Windows form: "C:\" for a drive root, "C:\a\b"
// below one, never a final backslash but a root's. Read through the
// platform's own calls only, so every backend's picker can use it.
//
// Threading: any thread; each call reads the host as it is then.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vosk::ui {

// "C:\", "D:\", ... for each drive the host has, in letter order; empty
// when it has none or cannot say.
std::vector<std::wstring> HostDriveRoots();

// The names of the folders in `folder`, sorted by name ignoring case; "."
// and ".." are not folders of it. Empty for a folder with none; nothing
// when `folder` cannot be listed (missing, not a folder, no such drive).
std::optional<std::vector<std::wstring>> TryListHostFolders(const std::wstring& folder);

// The folder `name` inside `folder`.
std::wstring ChildFolder(const std::wstring& folder, const std::wstring& name);

// The folder holding `folder`; nothing for a drive root.
std::optional<std::wstring> ParentFolder(const std::wstring& folder);

// The root of the system drive (%SystemDrive%, "C:\" when the host does not
// say) when it can be listed, else the first drive root; empty when the
// host has no drive.
std::wstring HostStartFolder();

}  // namespace vosk::ui
