// The trace log's lines, on both targets: their format, the cut at the
// line buffer and a removed file made again, in a real file at the root of
// a system drive that SystemDrive names for the test. Single-threaded.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "provider/trace/provider_trace.h"
#include "testing/scoped_environment_variable.h"
#include "testing/scoped_state_root.h"

namespace {

class ProviderTraceLineTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(drive_); }

  std::string Log() const {
    std::ifstream file(drive_ / "VoskVss.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  vosk::ScopedStateRoot root_;
  const std::filesystem::path drive_ = root_.path() / "C";
  const vosk::ScopedEnvironmentVariable system_drive_{"SystemDrive", drive_.string()};
};

TEST_F(ProviderTraceLineTest, LinesAreScopeSeparatorAndMessageWithCrLf) {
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

TEST_F(ProviderTraceLineTest, LongLineIsCutAt255CharactersWithoutItsLineEnd) {
  const std::string message(300, 'x');
  ProviderTrace("S", "%s\n", message.c_str());
  ProviderTrace("T", "next\n");
  const std::string expected = "S:: " + std::string(251, 'x') + "T:: next\r\n";
  EXPECT_EQ(Log(), expected);
}

TEST_F(ProviderTraceLineTest, RemovedFileIsCreatedAgainByTheNextLine) {
  ProviderTrace("S", "one\n");
  std::filesystem::remove(drive_ / "VoskVss.log");
  ProviderTrace("S", "two\n");
  EXPECT_EQ(Log(), "S:: two\r\n");
}

}  // namespace
