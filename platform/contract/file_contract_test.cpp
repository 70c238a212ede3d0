// Files and folders as the platform documents them: searches with
// FindFirstFileW/FindNextFileW (the dot entries, hidden files, a drive's
// root), the errors of GetFileAttributesW for paths that lead nowhere, and
// SHCreateDirectoryExW for the paths the folder picker can be given.
#include <string>

#include "contract/contract_world.h"
#include "testing/search_names.h"
#include "vosk_platform.h"

namespace vosk::contract {
namespace {

TEST(Search, AFolderListsItsDotEntriesFirstAndHiddenFilesToo) {
  const ScratchFolder scratch;
  scratch.MakeFolder(L"empty");
  scratch.MakeFolder(L"one-hidden");
  scratch.MakeHiddenFile(L"one-hidden\\.h");
  scratch.MakeFile(L"file.txt", "x");
  const struct {
    std::wstring pattern;
    std::wstring found;
  } rows[] = {
      {scratch.Below(L"empty\\*"), L"./ ../ "},
      {scratch.Below(L"one-hidden\\*"), L"./ ../ .h(hidden) "},
      {scratch.Below(L"*.none"), L"error 2"},
      {scratch.Below(L"missing\\*"), L"error 3"},
      {scratch.Below(L"a\\b\\c\\*"), L"error 3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.pattern));
    EXPECT_EQ(SearchNames(row.pattern), row.found);
  }
}

TEST(Search, ADriveRootHasNoDotEntries) {
  const ScratchFolder scratch;
  const std::wstring found = SearchNames(L"C:\\*");
  EXPECT_EQ(found.find(L"./ "), std::wstring::npos) << testing::PrintToString(found);
  EXPECT_EQ(found.find(L"../ "), std::wstring::npos);
  const std::wstring name = scratch.path().substr(3);
  EXPECT_NE(found.find(name + L"/ "), std::wstring::npos) << testing::PrintToString(found);
}

TEST(FileAttributes, OfPathsThatLeadNowhere) {
  const ScratchFolder scratch;
  scratch.MakeFile(L"file.txt", "x");
  scratch.MakeHiddenFile(L".hidden");
  const struct {
    std::wstring path;
    DWORD attributes;  // INVALID_FILE_ATTRIBUTES: fails with `error`
    DWORD error;
  } rows[] = {
      {L"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {scratch.path(), FILE_ATTRIBUTE_DIRECTORY, 0},
      {scratch.Below(L"FILE.TXT"), FILE_ATTRIBUTE_ARCHIVE, 0},
      {scratch.Below(L".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {scratch.Below(L"missing"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {scratch.Below(L"one\\two\\three"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {scratch.Below(L"a?b"), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.path));
    SetLastError(0);
    const DWORD attributes = GetFileAttributesW(row.path.c_str());
    if (row.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(GetLastError(), row.error);
    } else {
      // Windows may add attributes of its own (not content indexed, ...).
      EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN),
                row.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    }
  }
}

// A path on a drive that does not exist leads nowhere: Windows records
// ERROR_PATH_NOT_FOUND for it (GetDiskFreeSpaceW in Wine's conformance
// tests, dlls/kernel32/tests/drive.c).
TEST(FileAttributes, OfAPathOnAMissingDrive) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine answers ERROR_FILE_NOT_FOUND");
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW((std::wstring(1, MissingDriveLetter()) + L":\\file").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(CreateFolderAndParents, AnswersTheDocumentedCodes) {
  const ScratchFolder scratch;
  scratch.MakeFile(L"a-file", "x");
  // Each row runs after the rows above it, in the same scratch folder.
  const struct {
    std::wstring path;
    int result;
  } rows[] = {
      {scratch.Below(L"new\\deeper\\deepest"), ERROR_SUCCESS},
      {scratch.Below(L"new\\deeper"), ERROR_ALREADY_EXISTS},
      {scratch.Below(L"NEW"), ERROR_ALREADY_EXISTS},
      // The folder picker passes its path with a final backslash.
      {scratch.Below(L"picked\\"), ERROR_SUCCESS},
      {scratch.Below(L"picked\\"), ERROR_ALREADY_EXISTS},
      {L"relative\\folder", ERROR_BAD_PATHNAME},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.path));
    EXPECT_EQ(SHCreateDirectoryExW(nullptr, row.path.c_str(), nullptr), row.result);
  }
  EXPECT_EQ(
      GetFileAttributesW(scratch.Below(L"new\\deeper\\deepest").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
      static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // The page gives both codes for a name that is taken ("The directory
  // exists"): the stand-in answers ERROR_FILE_EXISTS for a file, Wine
  // ERROR_ALREADY_EXISTS; the folder picker reads neither, only whether the
  // folder is there afterwards.
  const int taken = SHCreateDirectoryExW(nullptr, scratch.Below(L"a-file").c_str(), nullptr);
  EXPECT_TRUE(taken == ERROR_FILE_EXISTS || taken == ERROR_ALREADY_EXISTS) << taken;
  EXPECT_EQ(GetFileAttributesW(scratch.Below(L"a-file").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(CreateFolderAndParents, OnAMissingDriveThePathIsNotFound) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine answers ERROR_FILE_NOT_FOUND");
  EXPECT_EQ(SHCreateDirectoryExW(
                nullptr, (std::wstring(1, MissingDriveLetter()) + L":\\folder").c_str(), nullptr),
            ERROR_PATH_NOT_FOUND);
}

// The page limits the path to 248 characters, the final zero included.
TEST(CreateFolderAndParents, APathTooLongIsRefused) {
  VOSK_CONTRACT_SKIP_UNDER(kWine, "Wine creates folders past the documented length");
  const ScratchFolder scratch;
  const std::wstring too_long = scratch.Below(std::wstring(MAX_PATH, L'n'));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, too_long.c_str(), nullptr), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(GetFileAttributesW(too_long.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace vosk::contract
