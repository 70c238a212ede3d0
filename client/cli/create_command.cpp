// vvss create: one shadow copy set of the volumes given, as the dialog's
// creation worker makes it, and optionally the retention of the newest
// persistent shadow copies of each volume.
#include <algorithm>

#include "base/utf16.h"
#include "client/cli/commands.h"
#include "client/cli/failure_line.h"
#include "client/cli/shadow_copy_text.h"
#include "client/cli/volume_argument.h"
#include "client/engine/create_and_complete.h"
#include "client/engine/file_helpers.h"
#include "client/engine/hresult_error.h"
#include "client/engine/string_helpers.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"
#include "commandline/arguments.h"
#include "commandline/numbers.h"
#include "commandline/usage_error.h"

namespace vosk::cli {
namespace {

using commandline::Arguments;
using commandline::ParseNumber;
using commandline::UsageError;

// Persistent, with writers: what the dialog creates.
constexpr DWORD kDefaultContext = VSS_CTX_APP_ROLLBACK;
constexpr DWORD kReplicationBit = VSS_VOLSNAP_ATTR_PLEX;
constexpr DWORD kContextAll = 0xFFFFFFFF;

DWORD ContextOf(const Arguments& arguments) {
  DWORD context = kDefaultContext;
  if (const auto given = arguments.Value("--context")) {
    const auto number = ParseNumber("--context", *given);
    if (!number || (*number != VSS_CTX_BACKUP && *number != VSS_CTX_APP_ROLLBACK &&
                    *number != VSS_CTX_FILE_SHARE_BACKUP && *number != VSS_CTX_NAS_ROLLBACK)) {
      throw UsageError("--context is one of 0, 0x9, 0x10 and 0x19, not " + *given);
    }
    context = static_cast<DWORD>(*number);
  }
  if (arguments.Has("--vreplica")) context |= kReplicationBit;
  return context;
}

std::vector<std::wstring> Wide(const std::vector<std::string>& words) {
  std::vector<std::wstring> wide;
  for (const std::string& word : words) wide.push_back(FromUtf8(word));
  return wide;
}

// Deletes the oldest persistent shadow copies of `volume` until `keep`
// remain; says which went. False when a listing or deletion failed.
bool KeepNewest(const std::wstring& volume, unsigned long keep, TerminalFront& front) {
  std::vector<ShadowCopyRecord> copies;
  {
    client::VssClient engine;
    if (!engine.Initialize(kContextAll) || !engine.QuerySnapshotSet(GUID_NULL)) return false;
    for (const ShadowCopyRecord& copy : front.TakeNotices()) {
      if ((copy.attributes & VSS_VOLSNAP_ATTR_PERSISTENT) != 0 &&
          client::FindStringInList(copy.volume, {volume})) {
        copies.push_back(copy);
      }
    }
  }
  if (copies.size() <= keep) return true;
  std::sort(copies.begin(), copies.end(), [](const ShadowCopyRecord& a, const ShadowCopyRecord& b) {
    return a.created < b.created;
  });
  copies.resize(copies.size() - keep);
  bool all_deleted = true;
  for (const ShadowCopyRecord& copy : copies) {
    client::VssClient engine;
    if (!engine.Initialize(kContextAll)) return false;
    if (engine.DeleteSnapshot(copy.id)) {
      WriteText(stdout, L"deleted " + GuidText(copy.id) + L"\t" +
                            client::GetDisplayNameForVolume(volume) + L"\t" +
                            client::FileTimeToLocalString(copy.created) + L"\n");
    } else {
      all_deleted = false;
    }
  }
  return all_deleted;
}

// Bad use when the document could not be written where it is to go, found
// before anything is made.
void CheckDocumentPath(const std::wstring& path) {
  if (const DWORD error = client::ProbeWritableFile(path); error != ERROR_SUCCESS) {
    throw UsageError("--save-xml " + ToUtf8(path) +
                     " cannot be written: " + ToUtf8(CodeText(HRESULT_FROM_WIN32(error))));
  }
}

// After a failed creation: the shadow copies of the set it was making that
// exist all the same (a writer may fail after the commit); none when the
// set was never started. The look-up is no step of the command, so its own
// failures are not shown.
std::vector<ShadowCopyRecord> CopiesOfUnfinishedSet(const VSS_ID& set, TerminalFront& front) {
  if (set == GUID_NULL) return {};
  const TerminalFront::Quiet quiet(front);
  client::VssClient engine;
  const bool listed = engine.Initialize(kContextAll) && engine.QuerySnapshotSet(set);
  front.TakeFailure();
  return listed ? front.TakeNotices() : std::vector<ShadowCopyRecord>();
}

// The failure that ended a creation, with the writer that failed named
// when the failure was a writer's and the step did not name it.
std::optional<client::EngineFailure> CreationFailure(client::VssClient& engine,
                                                     TerminalFront& front) {
  std::optional<client::EngineFailure> failure = front.TakeFailure();
  if ((engine.context() & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0 &&
      (!failure || failure->detail.empty()) && !engine.CheckSelectedWriterStatus()) {
    const auto writer = front.TakeFailure();
    if (writer && !writer->detail.empty()) {
      if (!failure) return writer;
      failure->detail = writer->detail;
    }
  }
  return failure;
}

// Names each writer that takes no part in the backup because it failed at
// identify; the backup goes on without it.
void WarnOfWritersFailedAtIdentify(client::VssClient& engine, TerminalFront& front) {
  std::vector<client::FailedWriter> writers;
  if (!engine.WritersFailedAtIdentify(writers)) {
    front.TakeFailure();
    return;
  }
  for (const client::FailedWriter& writer : writers) {
    WriteErrorLine(L"warning: writer \"" + writer.name + L"\" failed at identify (" +
                   CodeText(writer.failure) + L") and takes no part in the backup");
  }
}

// False when the document was not written; the failure has been reported.
bool SaveDocument(client::VssClient& engine, const std::wstring& path) {
  try {
    return engine.SaveBackupComponentsDocument(path);
  } catch (const client::HResultError&) {
    return false;
  }
}

// Says, after the failure's own line, what did not happen to a set that
// was made.
void SayWhatWasNotDone(const std::optional<client::EngineFailure>& failure,
                       const std::wstring& what) {
  if (failure) WriteErrorLine(FailureText(*failure));
  WriteErrorLine(L"the shadow copy set was made, but " + what);
}

// What vvss adds to the creation: the set shown, even one that failed
// half-made, its document saved, the writers that took no part named, and
// what was not done said.
class TerminalCreationSteps final : public client::CreationSteps {
 public:
  TerminalCreationSteps(TerminalFront& front, const std::wstring& document)
      : front_(front), document_(document) {}

  void OnNotCreated(client::VssClient& engine) override {
    const auto failure = CreationFailure(engine, front_);
    const std::vector<ShadowCopyRecord> made =
        CopiesOfUnfinishedSet(engine.latestSnapshotSetID(), front_);
    PrintShadowCopies(made, false);
    if (made.empty()) {
      if (failure) WriteErrorLine(FailureText(*failure));
    } else {
      SayWhatWasNotDone(failure, L"the backup was not completed");
    }
  }

  void OnCreated(client::VssClient& engine) override {
    PrintShadowCopies(front_.TakeNotices(), false);
    if (!document_.empty() && !SaveDocument(engine, document_)) {
      SayWhatWasNotDone(front_.TakeFailure(), L"its backup components document was not written");
      all_done_ = false;
    }
  }

  void BeforeBackupComplete(client::VssClient& engine) override {
    WarnOfWritersFailedAtIdentify(engine, front_);
  }

  void OnNotCompleted(client::VssClient& /*engine*/) override {
    SayWhatWasNotDone(front_.TakeFailure(), L"the backup was not completed");
    all_done_ = false;
  }

  // False when a step after the set's making failed.
  bool all_done() const { return all_done_; }

 private:
  TerminalFront& front_;
  const std::wstring& document_;
  bool all_done_ = true;
};

}  // namespace

int CreateCommand(const Words& words, TerminalFront& front) {
  const Arguments arguments(words, {"--vreplica"},
                            {"--context", "--exclude", "--include", "--save-xml", "--keep"});
  if (arguments.operands().empty()) throw UsageError("create needs at least one volume");
  std::optional<unsigned long> keep;
  if (const auto given = arguments.Value("--keep")) {
    keep = ParseNumber("--keep", *given);
    if (!keep || *keep == 0) throw UsageError("--keep needs a count of at least 1, not " + *given);
  }
  const DWORD context = ContextOf(arguments);
  std::vector<std::wstring> volumes;
  for (const std::string& operand : arguments.operands()) {
    const std::wstring volume = ResolveVolume(FromUtf8(operand));
    if (client::FindStringInList(volume, volumes)) throw UsageError(operand + " is given twice");
    volumes.push_back(volume);
  }
  const std::wstring document = FromUtf8(arguments.Value("--save-xml").value_or(""));
  if (!document.empty()) CheckDocumentPath(document);

  // The document is saved here rather than by the creation, so that a
  // document that cannot be written costs neither the set's listing nor
  // the writers' completion.
  client::VssClient engine;
  TerminalCreationSteps steps(front, document);
  if (!client::CreateAndComplete(engine,
                                 {context, volumes, Wide(arguments.Values("--exclude")),
                                  Wide(arguments.Values("--include"))},
                                 steps)) {
    return 1;
  }
  bool all_done = steps.all_done();
  if (keep) {
    for (const std::wstring& volume : volumes) {
      if (!KeepNewest(volume, *keep, front)) {
        SayWhatWasNotDone(front.TakeFailure(), L"the older shadow copies of " +
                                                   client::GetDisplayNameForVolume(volume) +
                                                   L" were not all deleted");
        all_done = false;
      }
    }
  }
  return all_done ? 0 : 1;
}

}  // namespace vosk::cli
