// The event log calls over the Application log file, and what a reader of
// the log makes of an event: its message found in a message table and its
// insertion strings put in.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/event_log_file.h"
#include "base/utf16.h"
#include "testing/processes.h"
#include "win32/message_file.h"
#include "win32/testing/host_fixture.h"

namespace vosk::win32 {
namespace {

class EventLogTest : public ::testing::Test {
 protected:
  // Held for each test, so the log file under the state root holds only that test's events; the
  // empty log expected at the end of the failure test relies on it.
  ScopedStateRoot root_;
};

// Reads back every event and expects the reader to have skipped none of the file's records.
std::vector<LoggedEvent> Logged() {
  std::size_t skipped = 0;
  auto events = ReadApplicationLog(skipped);
  EXPECT_EQ(skipped, 0u);
  return events;
}

TEST_F(EventLogTest, AnEventKeepsItsSourceTypeIdAndStrings) {
  // A null server means the local log; the source name is taken without any registration.
  const HANDLE log = RegisterEventSourceW(nullptr, L"Vosk VSS Hardware Provider");
  ASSERT_NE(log, nullptr);
  // The last string is empty and the second is not ASCII, so the file must keep both as UTF-8
  // exactly.
  LPCWSTR strings[] = {L"CommitSnapshots", L"caf\u00e9 \u4e2d", L""};
  ASSERT_TRUE(
      ReportEventW(log, EVENTLOG_WARNING_TYPE, 7, 0x8000000Au, nullptr, 3, 0, strings, nullptr));
  ASSERT_TRUE(DeregisterEventSource(log));
  // Read after the handle is closed, because the event was written to the file when ReportEventW
  // returned.
  const auto events = Logged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, "Vosk VSS Hardware Provider");
  EXPECT_EQ(events[0].type, EVENTLOG_WARNING_TYPE);
  EXPECT_EQ(events[0].category, 7);
  EXPECT_EQ(events[0].event_id, 0x8000000Au);
  EXPECT_EQ(events[0].strings,
            (std::vector<std::string>{"CommitSnapshots", "caf\xc3\xa9 \xe4\xb8\xad", ""}));
  // ReportEventW stamps the time from the system clock, so only its sign is checked.
  EXPECT_GT(events[0].unix_seconds, 0);
}

TEST_F(EventLogTest, CallsThatCannotLogFailWithTheDocumentedError) {
  const HANDLE log = RegisterEventSourceW(nullptr, L"source");
  ASSERT_NE(log, nullptr);
  // One character over kMaxInsertionString.
  const std::wstring too_long(31840, L'x');
  LPCWSTR long_string[] = {too_long.c_str()};
  const struct {
    const char* row;
    std::function<BOOL()> call;
    DWORD error;
  } rows[] = {
      {"another computer's log",
       [] { return RegisterEventSourceW(L"\\\\elsewhere", L"source") != nullptr; },
       ERROR_INVALID_PARAMETER},
      {"no source", [] { return RegisterEventSourceW(nullptr, nullptr) != nullptr; },
       ERROR_INVALID_PARAMETER},
      {"an unknown event type",
       [&] { return ReportEventW(log, 0x20, 0, 1, nullptr, 0, 0, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"strings counted but not given",
       [&] {
         // Two strings counted with no array to read them from.
         return ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 2, 0, nullptr, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"a string over 31,839 characters",
       [&] {
         return ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, long_string, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"a handle that is not an event source",
       [] {
         // A null handle is found in no handle table, so the lookup fails with
         // ERROR_INVALID_HANDLE before any argument check.
         return ReportEventW(nullptr, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr);
       },
       ERROR_INVALID_HANDLE},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    // Cleared before each row so the expected error must have come from that row's call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(r.call());
    EXPECT_EQ(GetLastError(), r.error);
  }
  ASSERT_TRUE(DeregisterEventSource(log));
  // A removed handle is gone: removing it again and reporting through it both fail.
  EXPECT_FALSE(DeregisterEventSource(log));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
  // None of the refused calls wrote an event.
  EXPECT_TRUE(Logged().empty());
}

// Providers in several processes report at once: every event arrives whole.
TEST_F(EventLogTest, EventsOfSeveralProcessesAreNeitherLostNorMixed) {
  constexpr int kProcesses = 4, kEvents = 50;
  // Each child process registers its own source and writes 50 events with ids p*1000+e and one
  // 2000-character string of a single letter chosen by p; for example, process 2 writes ids 2000
  // to 2049.
  ASSERT_TRUE(RunInProcesses(kProcesses, [](int p) {
    const HANDLE log = RegisterEventSourceW(nullptr, L"source");
    const std::wstring padding(2000, static_cast<wchar_t>(L'a' + p));
    bool all = log != nullptr;
    for (int e = 0; e < kEvents; ++e) {
      LPCWSTR strings[] = {padding.c_str()};
      // The call comes before && all, so every event is still attempted after one fails.
      all = ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, static_cast<DWORD>(p * 1000 + e), nullptr, 1,
                         0, strings, nullptr) &&
            all;
    }
    return all;
  }));
  const auto events = Logged();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kProcesses * kEvents));
  // Processes may interleave, but each one's events must arrive in the order it wrote them; next
  // holds the id expected next from each process.
  std::vector<int> next(kProcesses, 0);
  for (const LoggedEvent& event : events) {
    const int process = static_cast<int>(event.event_id / 1000);
    ASSERT_LT(process, kProcesses);
    EXPECT_EQ(static_cast<int>(event.event_id % 1000), next[process]++);
    // A string of one process's letter alone shows that no record was mixed with another's.
    EXPECT_EQ(event.strings,
              std::vector<std::string>{std::string(2000, static_cast<char>('a' + process))});
  }
}

// Appends value as four bytes, lowest first.
void PutLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A message entry as the message compiler lays it out: length, flags, the
// text padded to four bytes.
void PutEntry(std::vector<std::uint8_t>& bytes, const std::wstring& text, bool unicode) {
  std::vector<std::uint8_t> body;
  // Unicode text takes two bytes per character, low byte first; ANSI text takes one, keeping only
  // the low byte.
  for (const wchar_t c : text) {
    body.push_back(static_cast<std::uint8_t>(c));
    if (unicode) body.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // At least one zero byte is added, then more until the entry (a 4-byte header plus the body) is
  // a multiple of four. For example, "error %2" in ANSI is 8 bytes, the body grows to 12 and the
  // entry to 16.
  do {
    body.push_back(0);
  } while ((body.size() + 4) % 4 != 0);
  const std::size_t length = body.size() + 4;
  // Two length bytes, low first, then a flags byte of 1 for Unicode, then a zero.
  bytes.push_back(static_cast<std::uint8_t>(length));
  bytes.push_back(static_cast<std::uint8_t>(length >> 8));
  bytes.push_back(unicode ? 1 : 0);
  bytes.push_back(0);
  bytes.insert(bytes.end(), body.begin(), body.end());
}

TEST(MessageTable, MessagesAreFoundInTheirBlocksInEitherCharacterSet) {
  // Two blocks: ids 1-2 (Unicode) and 0xC0000010 (ANSI).
  std::vector<std::uint8_t> table;
  // The block count, then each block as lowest id, highest id and the offset of its first entry
  // from the table's start.
  PutLe32(table, 2);
  // Entries start after the count and two 12-byte block records: 4 + 24 = 28.
  const std::uint32_t first_entries = 4 + 2 * 12;
  std::vector<std::uint8_t> entries;
  PutEntry(entries, L"one %1\r\n", true);
  PutEntry(entries, L"two \u00e9\r\n", true);
  // The second block's entry follows the first block's two entries of 24 and 20 bytes: 28 + 44 =
  // 72.
  const auto second_entries = static_cast<std::uint32_t>(first_entries + entries.size());
  PutEntry(entries, L"error %2", false);
  for (const std::uint32_t value :
       {1u, 2u, first_entries, 0xC0000010u, 0xC0000010u, second_entries}) {
    PutLe32(table, value);
  }
  table.insert(table.end(), entries.begin(), entries.end());

  EXPECT_EQ(FindMessage(table, 1), L"one %1\r\n");
  EXPECT_EQ(FindMessage(table, 2), L"two \u00e9\r\n");
  EXPECT_EQ(FindMessage(table, 0xC0000010u), L"error %2");
  // Id 3 falls in no block.
  EXPECT_EQ(FindMessage(table, 3), std::nullopt);
  // A block whose entries run past the table is not read.
  auto cut = table;
  // Keeps the first entry's 4-byte header and 2 bytes of its text, so the first block runs past
  // the end and even id 2 is not found.
  cut.resize(first_entries + 6);
  EXPECT_EQ(FindMessage(cut, 2), std::nullopt);
  // An empty table has not even a block count.
  EXPECT_EQ(FindMessage(std::vector<std::uint8_t>{}, 1), std::nullopt);
}

TEST(MessageTable, AFileWithoutATableHasNone) {
  ScopedStateRoot root;
  const auto text_file = root.path() / "not-a-module";
  std::ofstream(text_file) << "\x7f"
                              "ELF but no more";
  // Neither a short non-module file nor a missing one yields a table.
  EXPECT_EQ(ReadModuleMessageTable(text_file), std::nullopt);
  EXPECT_EQ(ReadModuleMessageTable(root.path() / "missing"), std::nullopt);
}

TEST(MessageTable, InsertsAreReplacedAsFormatMessageDoes) {
  // Twelve strings, so %12 is the last one given and %13 has none.
  const std::vector<std::wstring> strings = {L"A", L"B", L"C", L"D", L"E", L"F",
                                             L"G", L"H", L"I", L"J", L"K", L"L"};
  // %1!s! with a format is replaced like %1; %%, %. and %! give the character itself; %n gives CR
  // LF; %0 ends the text; an insert with no string, or a trailing %, stays as written.
  const struct {
    const wchar_t* text;
    const wchar_t* made;
  } rows[] = {
      {L"%1 and %2", L"A and B"},
      {L"%12 then %1!s!", L"L then A"},
      {L"100%% done%. %!", L"100% done. !"},
      {L"line%nnext", L"line\r\nnext"},
      {L"kept%0 dropped", L"kept"},
      {L"%13 has no string", L"%13 has no string"},
      {L"a lone % at the end %", L"a lone % at the end %"},
  };
  for (const auto& r : rows) EXPECT_EQ(InsertStrings(r.text, strings), r.made) << ToUtf8(r.text);
}

}  // namespace
}  // namespace vosk::win32
