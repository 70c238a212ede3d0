#include <gtest/gtest.h>

#include <fstream>

#include "base/utf16.h"
#include "testing/search_names.h"
#include "win32/testing/host_fixture.h"

namespace vosk::win32 {
namespace {

using FileApiTest = HostFixture;

// Reads the whole file into a string. A file that does not open gives an empty string, because the
// stream yields end at once.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FileApiTest, AttributesAndTheErrorsOfPathsThatLeadNowhere) {
  WriteText(Data(0) / "Dir" / "file.txt", "text");
  WriteText(Data(0) / "Dir" / ".hidden", "");
  // One link points outside the volume's data directory and one into another volume's directory.
  // The cases below expect both to be refused with ERROR_ACCESS_DENIED rather than followed.
  std::filesystem::create_symlink("/etc", Data(0) / "escape");
  std::filesystem::create_symlink(Data(1), Data(0) / "Dir" / "to-other-volume");
  const struct {
    const wchar_t* path;
    DWORD attributes;  // INVALID_FILE_ATTRIBUTES: fails with `error`
    DWORD error;
  } cases[] = {
      {L"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"c:\\dir", FILE_ATTRIBUTE_DIRECTORY, 0},
      {L"C:\\DIR\\FILE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
      {L"C:\\Dir\\.hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {L"C:\\mnt\\data", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0},
      {L"C:\\Dir\\missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {L"C:\\one\\two\\three", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {L"C:\\Dir\\file.txt\\below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {L"C:\\Dir\\..\\..\\etc", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},  // C:\etc
      {L"C:\\escape\\passwd", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
      {L"C:\\escape", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
      {L"C:\\Dir\\to-other-volume\\x", INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED},
      {L"C:\\Dir\\a?b", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
      {L"C:\\Dir\\NUL.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
      {L"Dir\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
      {L"Q:\\file", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  // Only failing cases check the error. Successful ones compare the exact attribute bits, so
  // FILE_ATTRIBUTE_ARCHIVE alone means that a plain file has no other flag set.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    // Cleared first so that an error left by an earlier case cannot make the check pass.
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(c.path), c.attributes);
    if (c.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST_F(FileApiTest, SearchesListDotEntriesOutsideAVolumeRoot) {
  std::filesystem::create_directories(Data(0) / "empty");
  WriteText(Data(0) / "one-hidden" / ".h", "");
  WriteText(Data(0) / "mixed" / "b.txt", "");
  WriteText(Data(0) / "mixed" / "A.log", "");
  std::filesystem::create_directories(Data(0) / "mixed" / "c");
  // Results are spaced names, with "/" marking folders and "(hidden)" marking hidden files. Even
  // an empty folder yields the two dot entries.
  EXPECT_EQ(SearchNames(L"C:\\empty\\*"), L"./ ../ ");
  EXPECT_EQ(SearchNames(L"C:\\one-hidden\\*"), L"./ ../ .h(hidden) ");
  EXPECT_EQ(SearchNames(L"C:\\mixed\\*"), L"./ ../ A.log b.txt c/ ");
  // The pattern and the folder name both match regardless of case.
  EXPECT_EQ(SearchNames(L"C:\\MIXED\\*.TXT"), L"b.txt ");
  EXPECT_EQ(SearchNames(L"C:\\mnt\\*"), L"./ ../ data/ ");
  // The root of a volume has no dot entries: an empty one has nothing.
  EXPECT_EQ(SearchNames(L"C:\\mnt\\data\\*"), L"error 2");
  // A pattern with no match fails with error 2. A missing folder anywhere in the path fails with
  // error 3.
  EXPECT_EQ(SearchNames(L"C:\\mixed\\*.none"), L"error 2");
  EXPECT_EQ(SearchNames(L"C:\\missing\\*"), L"error 3");
  EXPECT_EQ(SearchNames(L"C:\\a\\b\\c\\*"), L"error 3");

  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(L"C:\\empty\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(search));  // a search is closed by FindClose only
  EXPECT_TRUE(FindClose(search));
  // After FindClose the handle is gone from the table, so any further use, including a second
  // FindClose, fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(search));
}

TEST_F(FileApiTest, CreateAlwaysWritesTheFileAnewThroughMountPoints) {
  const auto create = [](const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE file = create(L"C:\\mnt\\data\\out.txt");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A newly created file leaves the last error at 0.
  EXPECT_EQ(GetLastError(), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "first version", 13, &written, nullptr));
  EXPECT_EQ(written, 13u);
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadText(Data(1) / "out.txt"), "first version");

  file = create(L"c:\\MNT\\DATA\\OUT.TXT");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Re-creating the existing file in a different case succeeds but reports ERROR_ALREADY_EXISTS.
  // It truncates, so only "2nd" is left, with no tail of "first version".
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_TRUE(WriteFile(file, "2nd", 3, &written, nullptr));
  ASSERT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadText(Data(1) / "out.txt"), "2nd");
  // A closed handle number is dead, and both closing it again and writing through it fail.
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));

  std::filesystem::create_directories(Data(0) / "folder");
  std::filesystem::create_symlink("/tmp/outside", Data(0) / "planted");
  // Creating over a folder, a link or the volume root is refused with access denied. A missing
  // parent gives path not found.
  const struct {
    const wchar_t* path;
    DWORD error;
  } refused[] = {
      {L"C:\\missing\\out.txt", ERROR_PATH_NOT_FOUND}, {L"C:\\folder", ERROR_ACCESS_DENIED},
      {L"C:\\planted", ERROR_ACCESS_DENIED},           {L"C:\\", ERROR_ACCESS_DENIED},
      {L"C:\\bad<name", ERROR_INVALID_NAME},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(ToUtf8(r.path));
    EXPECT_EQ(create(r.path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), r.error);
  }
  // Proves that the refused create through the planted link made nothing on the host.
  EXPECT_FALSE(std::filesystem::exists("/tmp/outside"));
}

TEST_F(FileApiTest, AReadOnlyVolumeIsReadAndNeverWritten) {
  WriteText(Data(1) / "kept.txt", "kept");
  SetVolumeReadOnly(Volume(1), true);
  const HANDLE reader = CreateFileW(L"C:\\mnt\\data\\kept.txt", GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(reader));
  // Every creating disposition fails with ERROR_WRITE_PROTECT, even though new.txt does not exist
  // yet.
  for (const DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS, CREATE_NEW}) {
    EXPECT_EQ(
        CreateFileW(L"C:\\mnt\\data\\new.txt", GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  }
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\mnt\\data\\folder", nullptr), ERROR_WRITE_PROTECT);
  // Mode 4 (read) is allowed on the read-only volume, and mode 2 (write) is refused.
  EXPECT_EQ(_waccess(L"C:\\mnt\\data\\kept.txt", 4), 0);
  EXPECT_EQ(_waccess(L"C:\\mnt\\data\\kept.txt", 2), -1);
  EXPECT_EQ(ReadText(Data(1) / "kept.txt"), "kept");
  // Clearing the flag lets the same folder creation succeed.
  SetVolumeReadOnly(Volume(1), false);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\mnt\\data\\folder", nullptr), ERROR_SUCCESS);
}

TEST_F(FileApiTest, FoldersAreCreatedWithTheirParents) {
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\new\\deeper\\deepest", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(Data(0) / "new" / "deeper" / "deepest"));
  // An existing folder, matched regardless of case, gives ERROR_ALREADY_EXISTS. A file in the way
  // gives ERROR_FILE_EXISTS.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"c:\\NEW\\deeper", nullptr), ERROR_ALREADY_EXISTS);
  WriteText(Data(0) / "a-file", "");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\a-file", nullptr), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\a-file\\below", nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"relative\\folder", nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"Q:\\folder", nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\..\\up", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(Data(0) / "up"));

  EXPECT_EQ(_waccess(L"C:\\new\\deeper", 0), 0);
  // A trailing backslash is accepted, and mode 6 asks for read and write together.
  EXPECT_EQ(_waccess(L"C:\\mnt\\data\\", 6), 0);
  EXPECT_EQ(_waccess(L"C:\\nothing", 0), -1);
  EXPECT_EQ(errno, ENOENT);
  // Mode 1 is not a mode _waccess takes, so it fails with EINVAL rather than ENOENT.
  EXPECT_EQ(_waccess(L"C:\\new", 1), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
}  // namespace vosk::win32
