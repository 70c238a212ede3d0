// The helpers the engine and the dialog share over the host's volumes and
// files, and the local time of a creation. The helpers of texts alone are
// in text_helpers_test.cpp.
#include <gtest/gtest.h>

#include <fstream>

#include "client/engine/file_helpers.h"
#include "client/engine/fixed_volumes.h"
#include "client/engine/hresult_error.h"
#include "client/engine/testing/recording_front.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"
#include "testing/scoped_time_zone.h"
#include "win32/host_admin.h"
#include "win32/testing/host_fixture.h"

namespace vosk::client {
namespace {

// The boxes recorded by front_ are checked in several tests, to show that a helper's failure
// raised an error without showing the operator anything.
class HelpersTest : public win32::HostFixture {
 protected:
  RecordingFront front_;
};

TEST_F(HelpersTest, PathsLeadToTheUniqueNameOfTheirVolume) {
  // A reports folder under the volume mounted at C:\mnt\data makes the deepest case an existing
  // path.
  std::filesystem::create_directories(Data(1) / "reports");
  // These cases cover a bare drive letter, a letter with a backslash, a lower-case letter, the
  // folder holding the mount point, and paths at or below the mount point, which belong to disk 1.
  const struct {
    const wchar_t* path;
    std::uint32_t disk;
  } cases[] = {
      {L"C:", 0},      {L"C:\\", 0},          {L"c:\\", 0},
      {L"C:\\mnt", 0}, {L"C:\\mnt\\data", 1}, {L"C:\\mnt\\data\\reports\\", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(GetUniqueVolumeNameForPath(c.path), Volume(c.disk));
  }
  // 0x80070002 is ERROR_FILE_NOT_FOUND as an HRESULT. A drive with no volume raises instead of
  // returning an empty name.
  EXPECT_EQ(Raised([] { GetUniqueVolumeNameForPath(L"Q:\\"); }), 0x80070002u);
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(HelpersTest, TheFixedVolumesAreListedByDriveLetter) {
  // E is mounted first but made removable so that it is skipped. D is mounted after it, yet the
  // list comes out in letter order.
  win32::MountVolume(Volume(2), L"E:");
  win32::MountVolume(Volume(1), L"D:");
  win32::SetDriveType(Volume(2), win32::DriveType::kRemovable);
  std::vector<std::wstring> listed;
  const auto list = [&](const FixedVolume& volume) {
    listed.push_back(volume.root + L" " + volume.volumeName);
  };
  ForEachFixedVolume(GetLogicalDrives(), list);
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"C:\\ " + Volume(0), L"D:\\ " + Volume(1)}));

  // Drives outside the mask are not looked at.
  listed.clear();
  // Bit 3 of the mask is D, so C is never looked at even though it is fixed.
  ForEachFixedVolume(1u << 3, list);
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"D:\\ " + Volume(1)}));
}

TEST_F(HelpersTest, AFixedVolumeThatRaisesIsPassedOverOnlyWhenTheCallerSaysWhy) {
  win32::MountVolume(Volume(1), L"D:");
  // Only C throws, so D shows that the listing goes on past the handled error.
  const auto refuseC = [](const FixedVolume& volume) {
    if (volume.root == L"C:\\") throw HResultError(E_ACCESSDENIED);
  };
  std::vector<std::wstring> listed;
  std::vector<std::wstring> unreadable;
  ForEachFixedVolume(
      GetLogicalDrives(),
      [&](const FixedVolume& volume) {
        refuseC(volume);
        listed.push_back(volume.root);
      },
      [&](const std::wstring& root, const HResultError& error) {
        EXPECT_EQ(error.hr(), E_ACCESSDENIED);
        unreadable.push_back(root);
      });
  EXPECT_EQ(unreadable, std::vector<std::wstring>{L"C:\\"});
  EXPECT_EQ(listed, std::vector<std::wstring>{L"D:\\"});

  // Without a say, the first error ends the listing.
  listed.clear();
  // Without a handler, C is recorded and then throws, so D is never reached.
  EXPECT_EQ(Raised([&] {
              ForEachFixedVolume(GetLogicalDrives(), [&](const FixedVolume& volume) {
                listed.push_back(volume.root);
                refuseC(volume);
              });
            }),
            static_cast<std::uint32_t>(E_ACCESSDENIED));
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"C:\\"}));
}

// Volume 2 has no mount point yet, so its own name is shown. Once D is mounted, "D:\" is shorter
// than "C:\mnt\data\" and wins.
TEST_F(HelpersTest, AVolumeShowsAsItsShortestMountPoint) {
  EXPECT_EQ(GetDisplayNameForVolume(Volume(0)), L"C:\\");
  EXPECT_EQ(GetDisplayNameForVolume(Volume(1)), L"C:\\mnt\\data\\");
  EXPECT_EQ(GetDisplayNameForVolume(Volume(2)), Volume(2));
  win32::MountVolume(Volume(1), L"D:");
  EXPECT_EQ(GetDisplayNameForVolume(Volume(1)), L"D:\\");
}

TEST_F(HelpersTest, MountPointsBeyondTheFirstBufferAreAskedForAgain) {
  // Twelve folders of 25 characters each and a short one: more than 260 in
  // all, so only the second, larger request sees them.
  for (int i = 0; i < 12; ++i) {
    const std::wstring folder = L"mount-point-number-" + std::to_wstring(10 + i);
    std::filesystem::create_directories(Data(0) / ToUtf8(folder));
    win32::MountVolume(Volume(2), L"C:\\" + folder);
  }
  std::filesystem::create_directories(Data(1) / "z");
  // This short mount point is the shortest of all thirteen, so it is the display name.
  win32::MountVolume(Volume(2), L"C:\\mnt\\data\\z");
  EXPECT_EQ(GetDisplayNameForVolume(Volume(2)), L"C:\\mnt\\data\\z\\");

  const std::wstring unknown = L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\";
  // A volume name the host does not know raises file-not-found as well.
  EXPECT_EQ(Raised([&] { GetDisplayNameForVolume(unknown); }), 0x80070002u);
  EXPECT_TRUE(front_.boxes.empty());
}

TEST_F(HelpersTest, WrittenFilesHoldUtf16AndOneZeroUnit) {
  const struct {
    const wchar_t* text;
    std::string bytes;
  } cases[] = {
      {L"", std::string(2, '\0')},
      {L"<a/>", std::string("<\0a\0/\0>\0\0\0", 10)},
      {L"\u00e9\U0001F600", std::string("\xE9\0\x3D\xD8\x00\xDE\0\0", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    // Each case rewrites the same file, so a shorter result also shows that CREATE_ALWAYS
    // truncates.
    WriteFile(L"C:\\doc.xml", c.text);
    std::ifstream in(Data(0) / "doc.xml", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
  }
  // 0x80070003 is ERROR_PATH_NOT_FOUND: a file in a missing folder raises rather than being
  // created.
  EXPECT_EQ(Raised([] { WriteFile(L"C:\\missing\\doc.xml", L"x"); }), 0x80070003u);
  EXPECT_TRUE(front_.boxes.empty());
}

TEST(TimeText, CreationTimesShowInLocalTimeDateFirst) {
  const ScopedTimeZone zone("UTC+5");  // five hours west, no summer time
  // 2026-12-16 14:24:30 UTC.
  constexpr VSS_TIMESTAMP kCreated = 116444736000000000ll + 1797431070ll * 10000000;
  // 14:24:30 UTC minus five hours is 9:24:30 AM on the same day.
  EXPECT_EQ(FileTimeToLocalString(kCreated), L"12/16/2026 9:24:30 AM");
  // Ten hours earlier is 04:24:30 UTC, which in UTC+5 falls back across midnight to 11:24:30 PM
  // the previous day.
  EXPECT_EQ(FileTimeToLocalString(kCreated - 10ll * 3600 * 10000000), L"12/15/2026 11:24:30 PM");
}

}  // namespace
}  // namespace vosk::client
