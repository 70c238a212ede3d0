// Cross-process behaviour of the registry store: writers killed at random
// moments never leave a torn store, and concurrent writers lose nothing.
#include "registry/registry_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "registry/testing/registry_test_util.h"
#include "testing/scoped_state_root.h"

namespace vosk::registry {
namespace {

constexpr std::size_t kBlobSize = 512 * 1024;

// Runs `body` in a child process that ends with _exit; returns its pid.
template <typename Body>
pid_t Spawn(Body body) {
  const pid_t pid = ::fork();
  // In the child, body runs and _exit ends it without returning into the test runner or running
  // exit handlers.
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  return pid;
}

// Returns the raw wait status; a child that ran body to the end gives 0.
int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Rewrites one large value for ever; each version's bytes are all equal, so
// a torn write would show as mixed bytes.
[[noreturn]] void RewriteForever() {
  HKEY key = nullptr;
  // Exit codes 2 and 3 tell a failed create from a failed write in the wait status.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Stress", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    ::_exit(2);
  }
  std::vector<std::uint8_t> blob(kBlobSize);
  // round is a byte and wraps after 255, so versions repeat every 256 writes while each version
  // stays uniform.
  for (std::uint8_t round = 0;; ++round) {
    std::fill(blob.begin(), blob.end(), round);
    if (RegSetValueExW(key, L"blob", 0, REG_BINARY, blob.data(), kBlobSize) != ERROR_SUCCESS) {
      ::_exit(3);
    }
  }
}

TEST(RegistryStore, WriterKilledMidWriteLeavesAWholeStore) {
  ScopedStateRoot root;
  // The fixed seed keeps the kill delays, 20 to 59 ms, the same on every run.
  std::mt19937 random(12345);
  for (int kill = 0; kill < 12; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const pid_t writer = Spawn(RewriteForever);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 40));
    ::kill(writer, SIGKILL);
    const int status = WaitFor(writer);
    // A writer that exited on its own hit an error, so this round did not test a death mid-write.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;

    // A new store each round reads the file fresh instead of from an earlier cache.
    RegistryStore store(root.path() / "registry.dat");
    auto tree = store.Read();  // throws if torn
    // Parsing always adds the root keys, so only Stress can be missing.
    const RegKey* stress = tree->FindSubkey(L"HKEY_LOCAL_MACHINE")->FindSubkey(L"Stress");
    // The writer may die before its first write lands; there is nothing to check then.
    if (stress == nullptr || stress->FindValue(L"blob") == nullptr) continue;
    const auto& data = stress->FindValue(L"blob")->data;
    ASSERT_EQ(data.size(), kBlobSize);
    // Every byte must equal the first; a value mixing two versions fails here.
    EXPECT_EQ(std::count(data.begin(), data.end(), data[0]), static_cast<long>(kBlobSize));
  }
}

TEST(RegistryStore, ConcurrentWritersInTwoProcessesLoseNothing) {
  ScopedStateRoot root;
  constexpr int kValuesEach = 60;
  auto writer = [](int process) {
    return [process] {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        ::_exit(1);
      }
      for (int i = 0; i < kValuesEach; ++i) {
        const std::wstring name = L"p" + std::to_wstring(process) + L"-" + std::to_wstring(i);
        // Each SetDword is a separate read, change and rewrite of the whole store, so an update
        // lost between processes would leave a name missing below.
        if (SetDword(key, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ::_exit(1);
      }
    };
  };
  const pid_t first = Spawn(writer(1));
  const pid_t second = Spawn(writer(2));
  EXPECT_EQ(WaitFor(first), 0);
  EXPECT_EQ(WaitFor(second), 0);

  UniqueHkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Shared", 0, KEY_READ, key.out()), ERROR_SUCCESS);
  // All 2 × 60 names must be present with their values.
  for (int process = 1; process <= 2; ++process) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::wstring name = L"p" + std::to_wstring(process) + L"-" + std::to_wstring(i);
      DWORD value = 0, size = sizeof value;
      ASSERT_EQ(RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS);
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
}

}  // namespace
}  // namespace vosk::registry
