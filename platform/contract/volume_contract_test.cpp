// Volume names and mount points as the platform documents them
// (GetVolumeNameForVolumeMountPointW, GetVolumePathNameW,
// GetVolumePathNamesForVolumeNameW, GetLogicalDrives, GetDriveTypeW); where
// a page is silent, the rows follow what Wine's conformance tests recorded
// on Windows (dlls/kernel32/tests/volume.c).
#include <string>

#include "contract/contract_world.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

constexpr DWORD kNone = 0;

std::wstring Narrowed(const std::wstring& buffer) { return buffer.substr(0, buffer.find(L'\0')); }

std::wstring Drive(wchar_t letter, const wchar_t* rest) { return std::wstring(1, letter) + rest; }

std::wstring BootVolumeName() {
  std::wstring name(MAX_PATH, L'\0');
  EXPECT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", name.data(), MAX_PATH));
  return Narrowed(name);
}

// What a call gave back: the text, or the error it failed with.
struct Answer {
  std::wstring text;
  DWORD error = kNone;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  if (answer.error != kNone) {
    *out << "error " << answer.error;
  } else {
    *out << '"';
    for (const wchar_t c : answer.text) *out << (c < 0x80 ? static_cast<char>(c) : '?');
    *out << '"';
  }
}

Answer VolumeNameOf(const std::wstring& mount_point, DWORD capacity = MAX_PATH) {
  std::wstring buffer(MAX_PATH, L'#');
  SetLastError(kNone);
  if (!GetVolumeNameForVolumeMountPointW(mount_point.c_str(), buffer.data(), capacity)) {
    return {L"", GetLastError()};
  }
  return {Narrowed(buffer), kNone};
}

Answer VolumePathOf(const std::wstring& path, DWORD capacity = MAX_PATH) {
  std::wstring buffer(MAX_PATH, L'#');
  SetLastError(kNone);
  if (!GetVolumePathNameW(path.c_str(), buffer.data(), capacity)) return {L"", GetLastError()};
  return {Narrowed(buffer), kNone};
}

TEST(VolumeNameForMountPoint, NamesTheVolumeOfARootWithItsFinalBackslash) {
  const ScratchFolder scratch;
  const std::wstring boot = BootVolumeName();
  ASSERT_EQ(boot.size(), 49u) << "\\\\?\\Volume{GUID}\\";
  EXPECT_EQ(boot.substr(0, 11), L"\\\\?\\Volume{");
  EXPECT_EQ(boot.substr(47), L"}\\");
  const struct {
    std::wstring mount_point;
    Answer answer;
  } rows[] = {
      {L"C:\\", {boot}},
      {L"c:\\", {boot}},
      {L"C:", {L"", ERROR_INVALID_NAME}},
      // A folder that is no mount point.
      {scratch.path() + L"\\", {L"", ERROR_NOT_A_REPARSE_POINT}},
      // A drive that does not exist.
      {Drive(MissingDriveLetter(), L":\\"), {L"", ERROR_FILE_NOT_FOUND}},
      {Drive(MissingDriveLetter(), L":"), {L"", ERROR_INVALID_NAME}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(Answer{row.mount_point}));
    EXPECT_EQ(VolumeNameOf(row.mount_point), row.answer);
  }
}

TEST(VolumeNameForMountPoint, AShortBufferFails) {
  EXPECT_EQ(VolumeNameOf(L"C:\\", 20), (Answer{L"", ERROR_FILENAME_EXCED_RANGE}));
  EXPECT_EQ(VolumeNameOf(L"C:\\", 49), (Answer{L"", ERROR_FILENAME_EXCED_RANGE}));
  EXPECT_EQ(VolumeNameOf(L"C:\\", 50), Answer{BootVolumeName()});
}

// A volume's own name is the path of its root, which the engine resolves
// again to get a volume's unique name.
TEST(VolumeNameForMountPoint, AVolumeNameNamesItself) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine answers ERROR_NOT_A_REPARSE_POINT for a volume's own name");
  const std::wstring boot = BootVolumeName();
  EXPECT_EQ(VolumeNameOf(boot), Answer{boot});
}

TEST(VolumePathName, IsTheRootOfTheVolumeWhereThePathEnds) {
  const ScratchFolder scratch;
  scratch.MakeFile(L"file.txt", "text");
  const struct {
    std::wstring path;
    Answer answer;
  } rows[] = {
      {L"C:\\", {L"C:\\"}},
      {L"c:\\", {L"C:\\"}},
      {scratch.Below(L"file.txt"), {L"C:\\"}},
      // A valid volume with a name that does not exist gives that volume.
      {scratch.Below(L"no\\such\\file.txt"), {L"C:\\"}},
      {L"C:/", {L"C:\\"}},
      // A drive that does not exist has no volume.
      {Drive(MissingDriveLetter(), L":\\x"), {L"", ERROR_FILE_NOT_FOUND}},
      {Drive(MissingDriveLetter(), L":/"), {L"", ERROR_FILE_NOT_FOUND}},
      // ".." stops at the root, as in every full path name.
      {L"C:\\..\\x", {L"C:\\"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(Answer{row.path}));
    EXPECT_EQ(VolumePathOf(row.path), row.answer);
  }
  EXPECT_EQ(VolumePathOf(L"C:\\", 2), (Answer{L"", ERROR_FILENAME_EXCED_RANGE}));
  EXPECT_EQ(VolumePathOf(L"C:\\", 4), Answer{L"C:\\"});
}

TEST(VolumePathNamesForVolumeName, AreAListEndedByAnEmptyTextAndTellTheSizeNeeded) {
  const std::wstring boot = BootVolumeName();
  std::wstring buffer(MAX_PATH, L'#');
  DWORD needed = 0;
  ASSERT_TRUE(GetVolumePathNamesForVolumeNameW(boot.c_str(), buffer.data(), MAX_PATH, &needed));
  EXPECT_EQ(needed, 5u);
  EXPECT_EQ(buffer.substr(0, needed), std::wstring(L"C:\\\0\0", 5));

  needed = 0;
  SetLastError(kNone);
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(boot.c_str(), buffer.data(), 2, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 5u);

  SetLastError(kNone);
  EXPECT_FALSE(GetVolumePathNamesForVolumeNameW(L"", buffer.data(), MAX_PATH, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(Drives, TheBootDriveIsFixedAndAMissingOneHasNoRoot) {
  const DWORD drives = GetLogicalDrives();
  EXPECT_NE(drives & (1u << 2), 0u) << "C:";
  ASSERT_NE(MissingDriveLetter(), L'\0');
  EXPECT_EQ(drives & (1u << (MissingDriveLetter() - L'A')), 0u);
  const struct {
    std::wstring root;
    UINT type;
  } rows[] = {
      {L"C:\\", DRIVE_FIXED},
      {L"c:\\", DRIVE_FIXED},
      {L"C:", DRIVE_FIXED},
      {Drive(MissingDriveLetter(), L":\\"), DRIVE_NO_ROOT_DIR},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(Answer{row.root}));
    EXPECT_EQ(GetDriveTypeW(row.root.c_str()), row.type);
  }
}

// What a drive letter's DOS device names: a list of texts ended by an empty
// one; a letter with no drive has none (the exposure's check of a letter
// that is taken).
TEST(DosDevices, ADriveHasItsDeviceAndAMissingOneNone) {
  std::wstring buffer(MAX_PATH, L'#');
  const DWORD length = QueryDosDeviceW(L"C:", buffer.data(), MAX_PATH);
  ASSERT_GT(length, 2u);
  EXPECT_EQ(buffer.substr(length - 2, 2), std::wstring(2, L'\0'));
  SetLastError(kNone);
  EXPECT_EQ(QueryDosDeviceW(Drive(MissingDriveLetter(), L":").c_str(), buffer.data(), MAX_PATH),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A folder that no volume is mounted at is no root.
TEST(Drives, AFolderIsNoRoot) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine gives a folder the type of the drive that holds it");
  const ScratchFolder scratch;
  EXPECT_EQ(GetDriveTypeW((scratch.path() + L"\\").c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

}  // namespace
}  // namespace vosk::contract
