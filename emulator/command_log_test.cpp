// The command log's line format: lines with and without a copy read back as
// written, and a damaged copy record makes the line no log line.
#include "emulator/command_log.h"

#include <gtest/gtest.h>

namespace vosk::emulator {
namespace {

// The nine base fields of a data-out command: sequence 12, disk 0, one data byte 01, allocation 0,
// status 00, no sense and 68 bytes transferred; each copy case appends its tail to this prefix.
constexpr std::string_view kTake = "12 0 9B81000000010000000300000044 out 01 0 00 - 68";

TEST(CommandLog, LinesReadBackAsWritten) {
  const std::string lines[] = {
      "7 1 9A0400000000000000000000000800 in - 8 00 - 8\n",
      std::string(kTake) + " copy files=100 bytes=104857600 method=copy_file_range us=35123\n",
      std::string(kTake) + " copy files=1 bytes=5 method=reflink us=0\n",
      std::string(kTake) + " copy files=0 bytes=0 method=- us=41\n",
  };
  // Parse then format must give back the identical text, trailing newline included, so a field the
  // parser drops, reorders or renormalises fails here.
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto command = ParseLogLine(line);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(FormatLogLine(*command), line);
  }
  const auto copied = ParseLogLine(lines[1]);
  ASSERT_TRUE(copied->copy.has_value());
  EXPECT_EQ(*copied->copy, (CopyStats{100, 104857600, CopyMethod::kCopyFileRange,
                                      std::chrono::microseconds(35123)}));
  EXPECT_EQ(copied->transferred, 68u);
  EXPECT_FALSE(ParseLogLine(lines[0])->copy.has_value());
}

// Each tail breaks the copy record in one way: keys missing, an extra word, a non-numeric count,
// keys out of order, an unknown method or a wrong keyword.
TEST(CommandLog, ADamagedCopyRecordIsNoLogLine) {
  const char* tails[] = {
      " copy",
      " copy files=1 bytes=5 method=reflink",
      " copy files=1 bytes=5 method=reflink us=7 more",
      " copy files=one bytes=5 method=reflink us=7",
      " copy bytes=5 files=1 method=reflink us=7",
      " copy files=1 bytes=5 method=dd us=7",
      " copied files=1 bytes=5 method=reflink us=7",
  };
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    // The whole line must be rejected, rather than read as a plain nine-field line with the copy
    // dropped.
    EXPECT_FALSE(ParseLogLine(std::string(kTake) + tail).has_value());
  }
}

}  // namespace
}  // namespace vosk::emulator
