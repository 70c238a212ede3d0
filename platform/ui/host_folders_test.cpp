// The host's folders as the picker browses them, over the Win32 stand-in:
// a host whose C: holds folders and files, a second volume at C:\mnt\data
// and a third one mounted as D: when a case wants it.
#include "ui/host_folders.h"

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "win32/testing/host_fixture.h"

namespace vosk::ui {
namespace {

using Names = std::vector<std::wstring>;

class HostFoldersTest : public win32::HostFixture {
 protected:
  void MakeFolder(std::uint32_t disk, const std::filesystem::path& inside) {
    std::filesystem::create_directories(Data(disk) / inside);
  }
  // A host whose drive letters are D: and E:, so C:, the default system
  // drive, names nothing.
  void MoveDrivesOffC() {
    win32::UnmountVolume(L"C:\\mnt\\data");
    win32::UnmountVolume(L"C:");
    win32::MountVolume(Volume(2), L"D:");
    win32::MountVolume(Volume(1), L"E:");
  }
};

TEST_F(HostFoldersTest, ListsOnlyFoldersSortedIgnoringCase) {
  MakeFolder(0, "old/inner");
  MakeFolder(0, "Beta");
  MakeFolder(0, "alpha");
  MakeFolder(0, "empty");
  WriteText(Data(0) / "zeta.txt", "a file");
  WriteText(Data(0) / "old" / "notes.txt", "a file");
  MakeFolder(1, "inside");
  struct Case {
    const wchar_t* folder;
    std::optional<Names> folders;  // nothing: cannot be listed
  };
  const Case cases[] = {
      {L"C:\\", Names{L"alpha", L"Beta", L"empty", L"mnt", L"old"}},
      {L"C:\\old", Names{L"inner"}},
      {L"c:\\OLD\\", Names{L"inner"}},
      {L"C:\\empty", Names{}},
      {L"C:\\mnt", Names{L"data"}},
      {L"C:\\mnt\\data", Names{L"inside"}},  // another volume's root
      {L"C:\\missing", std::nullopt},
      {L"C:\\zeta.txt", std::nullopt},
      {L"Q:\\", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.folder));
    EXPECT_EQ(TryListHostFolders(c.folder), c.folders);
  }
}

TEST_F(HostFoldersTest, AnEmptyDriveRootListsNoFolders) {
  win32::MountVolume(Volume(2), L"D:");
  EXPECT_EQ(TryListHostFolders(L"D:\\"), Names{});
}

TEST_F(HostFoldersTest, DriveRootsInLetterOrder) {
  EXPECT_EQ(HostDriveRoots(), Names{L"C:\\"});
  win32::MountVolume(Volume(2), L"Z:");
  win32::MountVolume(Volume(1), L"a:");
  EXPECT_EQ(HostDriveRoots(), (Names{L"A:\\", L"C:\\", L"Z:\\"}));
}

TEST(HostFolderPaths, ChildAndParentKeepWindowsForm) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* child;   // of folder and "x"
    const wchar_t* parent;  // nullptr: none
  };
  const Case cases[] = {
      {L"C:\\", L"C:\\x", nullptr},
      {L"C:\\a", L"C:\\a\\x", L"C:\\"},
      {L"C:\\a\\b", L"C:\\a\\b\\x", L"C:\\a"},
      {L"D:\\Program Files\\Data", L"D:\\Program Files\\Data\\x", L"D:\\Program Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.folder));
    EXPECT_EQ(ChildFolder(c.folder, L"x"), c.child);
    const auto parent = ParentFolder(c.folder);
    if (c.parent == nullptr) {
      EXPECT_EQ(parent, std::nullopt);
    } else {
      EXPECT_EQ(parent, c.parent);
    }
  }
}

TEST_F(HostFoldersTest, StartsAtTheSystemDriveElseTheFirstDrive) {
  struct Case {
    const char* name;
    bool drivesOffC;
    const wchar_t* systemDrive;  // empty: not set
    const wchar_t* start;
  };
  // The rows of a host without C: come last: it is not mounted again.
  const Case cases[] = {
      {"the host's default", false, L"C:", L"C:\\"},
      {"no system drive: C:", false, L"", L"C:\\"},
      {"a system drive set in lower case", true, L"e:", L"E:\\"},
      {"no system drive and no C:", true, L"", L"D:\\"},
      {"a system drive the host lacks", true, L"Q:", L"D:\\"},
      {"a system drive that is no drive", true, L"C:\\Windows", L"D:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drivesOffC && (GetLogicalDrives() & (1u << 2)) != 0) MoveDrivesOffC();
    win32::SetEnvironmentVariable(L"SystemDrive", c.systemDrive);
    EXPECT_EQ(HostStartFolder(), c.start);
  }
}

TEST_F(HostFoldersTest, NoDrivesNoStart) {
  win32::UnmountVolume(L"C:\\mnt\\data");
  win32::UnmountVolume(L"C:");
  EXPECT_EQ(HostDriveRoots(), Names{});
  EXPECT_EQ(HostStartFolder(), L"");
}

}  // namespace
}  // namespace vosk::ui
