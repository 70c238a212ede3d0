// The trace log's file on Linux, with real files and real processes: where
// it goes without a usable system drive, and lines of concurrent processes.
// The line format on both targets is in provider_trace_line_test.cpp.
#include "provider/trace/provider_trace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/scoped_state_root.h"

namespace {

class ProviderTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = root_.path() / "C";
    std::filesystem::create_directories(drive_);
    ::setenv("SystemDrive", drive_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("SystemDrive"); }

  std::string Log() const { return Read(drive_ / "VoskVss.log"); }

  static std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  vosk::ScopedStateRoot root_;
  std::filesystem::path drive_;
};

TEST_F(ProviderTraceTest, WithoutAUsableSystemDriveTheLogLivesUnderTheStateRoot) {
  // Each of these would otherwise reach a real directory: the working
  // directory holds "C" too, and the others name drive_ or the root.
  const auto working_directory = std::filesystem::current_path();
  std::filesystem::current_path(root_.path());
  const std::string dotted = (drive_ / ".." / "C").string();
  const std::string dot = (drive_ / ".").string();
  for (const char* drive : {static_cast<const char*>(nullptr), "", "/", "/.", "//", "C", "./C",
                            dotted.c_str(), dot.c_str()}) {
    SCOPED_TRACE(drive ? drive : "(unset)");
    if (drive) {
      ::setenv("SystemDrive", drive, 1);
    } else {
      ::unsetenv("SystemDrive");
    }
    std::filesystem::remove(root_.path() / "system-drive" / "VoskVss.log");
    ProviderTrace("S", "here\n");
    EXPECT_EQ(Read(root_.path() / "system-drive" / "VoskVss.log"), "S:: here\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists("/VoskVss.log"));
  EXPECT_FALSE(std::filesystem::exists(drive_ / "VoskVss.log"));
  std::filesystem::current_path(working_directory);
}

TEST_F(ProviderTraceTest, LinesOfConcurrentProcessesLandWhole) {
  constexpr int kLines = 300;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    if (writers[w] == 0) {
      for (int i = 0; i < kLines; ++i) {
        ProviderTrace(w == 0 ? "CVoskProvider::First" : "CVoskProvider::Second", "line %04d %s\n",
                      i, std::string(150, w == 0 ? 'a' : 'b').c_str());
      }
      ::_exit(0);
    }
  }
  for (pid_t writer : writers) ::waitpid(writer, nullptr, 0);
  std::istringstream lines(Log());
  int whole = 0;
  for (std::string line; std::getline(lines, line);) {
    const bool first = line.rfind("CVoskProvider::First:: line ", 0) == 0;
    const std::string tail = std::string(150, first ? 'a' : 'b') + "\r";
    EXPECT_TRUE(line.size() > tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        << line;
    ++whole;
  }
  EXPECT_EQ(whole, 2 * kLines);
}

}  // namespace
