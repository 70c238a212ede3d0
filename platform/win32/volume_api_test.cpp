/*
 * Checks the emulated Win32 volume calls against the host fixture. In the fixture's starting
 * state, volume 0 is C:, volume 1 is mounted on the folder C:\mnt\data, and volume 2 has no drive
 * letter. Tests change that state through MountVolume, UnmountVolume and SetDriveType, then
 * compare each call's output text, return value and last error. Output buffers start filled with
 * '#', so any text a call did not write, or a missing terminator, shows up in the comparison. The
 * last tests check that refused mount changes throw HostAdminError, and that an unreadable host
 * state file makes calls fail and is left as it is.
 */
#include <gtest/gtest.h>

#include <regex>

#include "base/utf16.h"
#include "win32/testing/host_fixture.h"

namespace vosk::win32 {
namespace {

using VolumeApiTest = HostFixture;

// Fills the buffer with '#' so any character a call leaves unwritten differs from the expected
// text.
std::wstring Buffer(std::size_t size = MAX_PATH) { return std::wstring(size, L'#'); }
// Cuts at the first NUL; with none, find gives npos and the whole buffer, '#' padding included, is
// kept, so an unterminated reply fails the comparison.
std::wstring UpToZero(const std::wstring& buffer) { return buffer.substr(0, buffer.find(L'\0')); }

// The name depends only on the disk id: the same id gives the same name, and another id gives
// another name.
TEST(VolumeNames, AreStableDistinctAndWellFormed) {
  EXPECT_EQ(VolumeNameForDisk(0x600A0B0000000001ull), VolumeNameForDisk(0x600A0B0000000001ull));
  EXPECT_NE(VolumeNameForDisk(0x600A0B0000000001ull), VolumeNameForDisk(0x600A0B0000000002ull));
  // Four characters for the prefix, seven for "Volume{", 36 lower-case GUID characters, the brace
  // and the closing backslash make 49 in all.
  const std::wregex form(LR"(\\\\\?\\Volume\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}\\)");
  EXPECT_TRUE(std::regex_match(VolumeNameForDisk(0), form)) << ToUtf8(VolumeNameForDisk(0));
}

TEST_F(VolumeApiTest, DrivesAndTheirTypes) {
  // Bit n stands for the letter n places after A, so bit 2 is C and at first only C: exists.
  EXPECT_EQ(GetLogicalDrives(), 1u << 2);
  SetDriveType(Volume(1), DriveType::kCdRom);
  MountVolume(Volume(2), L"e:\\");
  SetDriveType(Volume(2), DriveType::kRemovable);
  // Mounting on E: adds bit 4; the CD-ROM type given to volume 1 adds no letter, since that volume
  // is mounted on a folder.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4));
  const struct {
    const wchar_t* root;
    UINT type;
  } cases[] = {
      {L"C:\\", DRIVE_FIXED},         {L"c:", DRIVE_FIXED},
      {L"E:\\", DRIVE_REMOVABLE},     {L"C:\\mnt\\data\\", DRIVE_CDROM},
      {L"C:\\mnt\\", DRIVE_NO_ROOT_DIR}, {L"Q:\\", DRIVE_NO_ROOT_DIR},
      {L"relative", DRIVE_NO_ROOT_DIR},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDriveTypeW(c.root), c.type) << ToUtf8(c.root);
  // A volume's unique name is accepted as a root, like a drive letter.
  EXPECT_EQ(GetDriveTypeW(Volume(2).c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
}

// Input paths need not exist and may differ in case or use forward slashes; the result is spelled
// as the mount point is, so "C:\MNT\Data" gives "C:\mnt\data\".
TEST_F(VolumeApiTest, VolumePathNameIsTheDeepestMountPointOnTheWay) {
  WriteText(Data(1) / "x" / "file.txt", "data");
  const struct {
    const wchar_t* path;
    const wchar_t* root;  // nullptr: fails
    DWORD error;
  } cases[] = {
      {L"C:", L"C:\\", 0},
      {L"C:\\", L"C:\\", 0},
      {L"c:\\no\\such\\file.txt", L"C:\\", 0},
      {L"C:\\mnt", L"C:\\", 0},
      {L"C:\\MNT\\Data", L"C:\\mnt\\data\\", 0},
      {L"C:\\mnt\\data\\x\\file.txt", L"C:\\mnt\\data\\", 0},
      {L"C:/mnt/data/x/", L"C:\\mnt\\data\\", 0},
      {L"Q:\\x", nullptr, ERROR_FILE_NOT_FOUND},
      {L"C:\\..\\x", L"C:\\", 0},
      {L"C:\\a|b", nullptr, ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    std::wstring buffer = Buffer();
    // Cleared so that a failure which sets no error shows 0 rather than an error left over from an
    // earlier case.
    SetLastError(0);
    const BOOL ok = GetVolumePathNameW(c.path, buffer.data(), MAX_PATH);
    if (c.root != nullptr) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(UpToZero(buffer), c.root);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // Three characters cannot hold "C:\mnt\data\" and its terminator, so the call fails with
  // ERROR_FILENAME_EXCED_RANGE.
  std::wstring small = Buffer(3);
  EXPECT_FALSE(GetVolumePathNameW(L"C:\\mnt\\data\\x", small.data(), 3));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Only a text naming a mount point with its closing backslash succeeds: "C:" is an invalid name,
// an existing plain folder is not a reparse point, and a missing folder or letter is not found.
TEST_F(VolumeApiTest, VolumeNameOfAMountPoint) {
  const struct {
    std::wstring mount_point;
    std::wstring volume;  // empty: fails
    DWORD error;
  } cases[] = {
      {L"C:\\", Volume(0), 0},
      {L"c:\\mnt\\data\\", Volume(1), 0},
      {Volume(2), Volume(2), 0},
      {L"C:", L"", ERROR_INVALID_NAME},
      {L"C:\\mnt\\", L"", ERROR_NOT_A_REPARSE_POINT},
      {L"C:\\gone\\", L"", ERROR_FILE_NOT_FOUND},
      {L"Q:\\", L"", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.mount_point));
    std::wstring buffer = Buffer();
    const BOOL ok = GetVolumeNameForVolumeMountPointW(c.mount_point.c_str(), buffer.data(), MAX_PATH);
    if (!c.volume.empty()) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(UpToZero(buffer), c.volume);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  // Twenty characters are fewer than the 49 of a volume name plus its terminator.
  std::wstring small = Buffer(20);
  EXPECT_FALSE(GetVolumeNameForVolumeMountPointW(L"C:\\", small.data(), 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Volume 1 gets a second mount point, D:, and volume 2 is mounted on a folder inside it, so volume
// 2 is reached through both of volume 1's mount points.
TEST_F(VolumeApiTest, MountPointListsEndWithAnEmptyText) {
  MountVolume(Volume(1), L"D:");
  std::filesystem::create_directories(Data(1) / "inner");
  MountVolume(Volume(2), L"D:\\inner");
  // Returns the first `needed` characters, so the expected texts also check the count: each path
  // ends with a NUL and the list with one more.
  const auto list = [](const std::wstring& volume, DWORD& needed) {
    std::wstring buffer = Buffer();
    needed = 0;
    if (!GetVolumePathNamesForVolumeNameW(volume.c_str(), buffer.data(), MAX_PATH, &needed)) {
      return std::wstring(L"failed");
    }
    return buffer.substr(0, needed);
  };
  DWORD needed = 0;
  EXPECT_EQ(list(Volume(0), needed), std::wstring(L"C:\\\0\0", 5));
  // 3 + 1 for "D:\" and its NUL, 12 + 1 for "C:\mnt\data\" and its NUL, plus the closing NUL, make
  // 18; the drive letter comes first.
  EXPECT_EQ(list(Volume(1), needed), std::wstring(L"D:\\\0C:\\mnt\\data\\\0\0", 18));
  // Reached through both mount points of the volume that holds the folder.
  EXPECT_EQ(list(Volume(2), needed),
            std::wstring(L"D:\\inner\\\0C:\\mnt\\data\\inner\\\0\0", 30));

  UnmountVolume(L"D:\\inner\\");
  // A volume with no mount point left yields just the closing NUL, and `needed` is 1.
  EXPECT_EQ(list(Volume(2), needed), std::wstring(L"\0", 1));
  EXPECT_EQ(needed, 1u);
  // Unmounting a folder mount point leaves the folder in place as a plain directory, no longer a
  // host link.
  EXPECT_TRUE(std::filesystem::is_directory(Data(1) / "inner"));
  EXPECT_FALSE(std::filesystem::is_symlink(Data(1) / "inner"));

  std::wstring small = Buffer(4);
  // Four characters are too few for volume 1's 18, so the call fails with ERROR_MORE_DATA and
  // still reports the full size in `needed`.
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(Volume(1).c_str(), small.data(), 4, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 18u);
  // A well-formed name of a disk the host does not have is not found.
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(VolumeNameForDisk(77).c_str(), small.data(), 4,
                                                &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(VolumeApiTest, DosDevicesOfDriveLetters) {
  std::wstring buffer = Buffer();
  // The returned length counts both terminators: 23 characters of device name plus 2 make 25.
  const DWORD length = QueryDosDeviceW(L"C:", buffer.data(), MAX_PATH);
  EXPECT_EQ(buffer.substr(0, length), std::wstring(L"\\Device\\HarddiskVolume1\0\0", 25));
  EXPECT_EQ(QueryDosDeviceW(L"Q:", buffer.data(), MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(VolumeApiTest, FolderMountIsALinkOnTheHostAndMountRulesHold) {
  // Volume 1's folder mount point on C: is a host symlink from volume 0's data folder to volume
  // 1's.
  EXPECT_EQ(std::filesystem::read_symlink(Data(0) / "mnt" / "data"), Data(1));
  std::filesystem::create_directories(Data(0) / "full");
  WriteText(Data(0) / "full" / "f", "x");
  std::filesystem::create_directories(Data(0) / "empty");
  const struct {
    std::wstring volume;
    const wchar_t* at;
  } refused[] = {
      {Volume(2), L"C:"},             // in use
      {Volume(0), L"D:"},             // the volume has a letter
      {Volume(2), L"C:\\full"},       // not empty
      {Volume(2), L"C:\\missing"},    // no such folder
      {Volume(0), L"C:\\empty"},      // inside itself
      {VolumeNameForDisk(77), L"F:"},  // no such volume
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(ToUtf8(r.at));
    // Each refusal throws HostAdminError rather than failing with a Win32 error.
    EXPECT_THROW(MountVolume(r.volume, r.at), HostAdminError);
  }
  // Unmounting a letter that holds no volume, or a folder that is not a mount point, is refused as
  // well.
  EXPECT_THROW(UnmountVolume(L"F:"), HostAdminError);
  EXPECT_THROW(UnmountVolume(L"C:\\full"), HostAdminError);
}

TEST_F(VolumeApiTest, DamagedHostStateIsReportedAndKept) {
  // The host state is a JSON file under the fixture's root folder; writing unparsable text to it
  // damages the state.
  const auto file = root_.path() / "host.json";
  std::ofstream(file) << "{ damaged";
  SetLastError(0);
  // The Win32 calls report the damage as a failure: no drives and ERROR_NOT_READY.
  EXPECT_EQ(GetLogicalDrives(), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  try {
    ReadHostState();
    ADD_FAILURE() << "read";
  } catch (const HostStateError& error) {
    // The error message names the damaged file's path.
    EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
  }
  // A change is refused while the state is unreadable, and the file keeps its damaged text.
  EXPECT_THROW(MountVolume(Volume(2), L"F:"), HostStateError);
  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{ damaged");
}

}  // namespace
}  // namespace vosk::win32
