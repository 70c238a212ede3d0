// The trace log's line format and file behaviour, with real files and
// real processes.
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

TEST_F(ProviderTraceTest, LinesAreScopeSeparatorAndMessageWithCrLf) {
  ProviderTrace("CVoskProvider::OnLoad", "\n");
  ProviderTrace("CVoskProvider::AbortSnapshots", "start m_state=%08x\n", 7);
  ProviderTrace("CVoskProvider::DiscoverSubsystem", "link to system %x%08x (name=%s, flags=%x)\n",
                0x11223344u, 0x55667788u, "100% full", 0x01000000u);
  EXPECT_EQ(Log(),
            "CVoskProvider::OnLoad:: \r\n"
            "CVoskProvider::AbortSnapshots:: start m_state=00000007\r\n"
            "CVoskProvider::DiscoverSubsystem:: link to system 1122334455667788 (name=100% full, "
            "flags=1000000)\r\n");
}

TEST_F(ProviderTraceTest, LongLineIsCutAt255CharactersWithoutItsLineEnd) {
  const std::string message(300, 'x');
  ProviderTrace("S", "%s\n", message.c_str());
  ProviderTrace("T", "next\n");
  const std::string expected = "S:: " + std::string(251, 'x') + "T:: next\r\n";
  EXPECT_EQ(Log(), expected);
}

TEST_F(ProviderTraceTest, RemovedFileIsCreatedAgainByTheNextLine) {
  ProviderTrace("S", "one\n");
  std::filesystem::remove(drive_ / "VoskVss.log");
  ProviderTrace("S", "two\n");
  EXPECT_EQ(Log(), "S:: two\r\n");
}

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
