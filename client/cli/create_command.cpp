// vvss create: one shadow copy set of the volumes given, as the dialog's
// creation worker makes it, and optionally the retention of the newest
// persistent shadow copies of each volume.
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/utf16.h"
#include "client/cli/busy_wait.h"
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
// How long a creation waits, in all, for another to end before it fails.
constexpr std::chrono::seconds kDefaultBusyWait{600};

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
  // `may_wait`: a creation that finds another in progress is tried again,
  // and says nothing of it.
  TerminalCreationSteps(TerminalFront& front, const std::wstring& document,
                        const std::vector<std::wstring>& volumes, bool may_wait)
      : front_(front), document_(document), volumes_(volumes), may_wait_(may_wait) {}

  void OnNotCreated(client::VssClient& engine) override {
    auto failure = CreationFailure(engine, front_);
    const std::vector<ShadowCopyRecord> made =
        CopiesOfUnfinishedSet(engine.latestSnapshotSetID(), front_);
    if (made.empty() && failure && failure->code == VSS_E_SNAPSHOT_SET_IN_PROGRESS) {
      another_in_progress_ = true;
      if (may_wait_) return;
    }
    PrintShadowCopies(made, false);
    if (made.empty()) {
      if (failure) WriteErrorLine(FailureText(NamingTheVolume(engine, *failure)));
    } else if (made.size() < volumes_.size()) {
      NameTheMissing(engine, made);
      WriteErrorLine(
          L"the shadow copy set was made only in part, and the backup was not "
          L"completed");
    } else {
      SayWhatWasNotDone(failure, L"the backup was not completed");
    }
  }

  // The creation met another in progress.
  bool another_in_progress() const { return another_in_progress_; }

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
  // A failure to add a volume names the volume: the one after those added.
  client::EngineFailure NamingTheVolume(client::VssClient& engine,
                                        client::EngineFailure failure) const {
    const std::size_t added = engine.latestSnapshotIdList().size();
    if (failure.step == L"AddToSnapshotSet" && failure.detail.empty() && added < volumes_.size()) {
      failure.detail = L"volume " + client::GetDisplayNameForVolume(volumes_[added]);
    }
    return failure;
  }

  // The volumes of the set whose snapshots never arrived, so that VSS made
  // no shadow copy of them.
  void NameTheMissing(client::VssClient& engine, const std::vector<ShadowCopyRecord>& made) const {
    const std::wstring commit =
        (engine.context() & VSS_VOLSNAP_ATTR_PLEX) != 0 ? L"DoVReplicaSet" : L"DoSnapshotSet";
    for (const std::wstring& volume : volumes_) {
      const bool copied = std::any_of(made.begin(), made.end(), [&](const ShadowCopyRecord& c) {
        return client::FindStringInList(c.volume, {volume});
      });
      if (!copied) {
        WriteErrorLine(
            FailureText({commit, VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED,
                         L"no shadow copy of " + client::GetDisplayNameForVolume(volume) +
                             L" was made: its snapshot did not arrive on the host"}));
      }
    }
  }

  TerminalFront& front_;
  const std::wstring& document_;
  const std::vector<std::wstring>& volumes_;
  const bool may_wait_;
  bool all_done_ = true;
  bool another_in_progress_ = false;
};

// The provider --provider names, by its id or its name as vvss providers
// shows them; none when the providers cannot be listed (the engine said
// why). UsageError for a name no provider has.
std::optional<VSS_ID> NamedProvider(const std::string& text) {
  if (text.starts_with("{")) return ParseGuidArgument(text, "--provider");
  client::VssClient engine;
  std::vector<client::ProviderSummary> providers;
  if (!engine.Initialize(kContextAll) || !engine.QueryProviders(providers)) return std::nullopt;
  const std::wstring name = FromUtf8(text);
  for (const client::ProviderSummary& provider : providers) {
    if (client::EqualIgnoringCase(provider.name, name)) return provider.id;
  }
  throw UsageError("--provider: no provider is named \"" + text + "\" (vvss providers lists them)");
}

std::chrono::seconds BusyWaitOf(const Arguments& arguments) {
  const auto given = arguments.Value("--busy-wait");
  if (!given) return kDefaultBusyWait;
  const auto seconds = ParseNumber("--busy-wait", *given);
  if (!seconds) throw UsageError("--busy-wait needs a number of seconds, not " + *given);
  return std::chrono::seconds(*seconds);
}

// After a set was made: the older shadow copies of each volume deleted
// when --keep asks for it. False when a step after the set's making failed.
bool RetainNewest(bool all_done, const std::optional<unsigned long>& keep,
                  const std::vector<std::wstring>& volumes, TerminalFront& front) {
  if (!keep) return all_done;
  for (const std::wstring& volume : volumes) {
    if (!KeepNewest(volume, *keep, front)) {
      SayWhatWasNotDone(front.TakeFailure(), L"the older shadow copies of " +
                                                 client::GetDisplayNameForVolume(volume) +
                                                 L" were not all deleted");
      all_done = false;
    }
  }
  return all_done;
}

}  // namespace

int CreateCommand(const Words& words, TerminalFront& front) {
  const Arguments arguments(
      words, {"--vreplica"},
      {"--context", "--exclude", "--include", "--save-xml", "--keep", "--provider", "--busy-wait"});
  if (arguments.operands().empty()) throw UsageError("create needs at least one volume");
  std::optional<unsigned long> keep;
  if (const auto given = arguments.Value("--keep")) {
    keep = ParseNumber("--keep", *given);
    if (!keep || *keep == 0) throw UsageError("--keep needs a count of at least 1, not " + *given);
  }
  const DWORD context = ContextOf(arguments);
  const std::chrono::seconds busy_wait_allowed = BusyWaitOf(arguments);
  BusyWait busy_wait(busy_wait_allowed);
  std::vector<std::wstring> volumes;
  for (const std::string& operand : arguments.operands()) {
    const std::wstring volume = ResolveVolume(FromUtf8(operand));
    if (client::FindStringInList(volume, volumes)) throw UsageError(operand + " is given twice");
    volumes.push_back(volume);
  }
  const std::wstring document = FromUtf8(arguments.Value("--save-xml").value_or(""));
  if (!document.empty()) CheckDocumentPath(document);
  client::SetRequest request{context, volumes, Wide(arguments.Values("--exclude")),
                             Wide(arguments.Values("--include"))};
  if (const auto provider = arguments.Value("--provider")) {
    const std::optional<VSS_ID> named = NamedProvider(*provider);
    if (!named) return 1;
    request.provider = *named;
  }

  // The document is saved here rather than by the creation, so that a
  // document that cannot be written costs neither the set's listing nor
  // the writers' completion.
  bool said_waiting = false;
  for (;;) {
    client::VssClient engine;
    front.WithholdBoxOf(busy_wait.CanWait() ? std::optional(VSS_E_SNAPSHOT_SET_IN_PROGRESS)
                                            : std::nullopt);
    TerminalCreationSteps steps(front, document, volumes, busy_wait.CanWait());
    const bool created = client::CreateAndComplete(engine, request, steps);
    front.WithholdBoxOf(std::nullopt);
    if (!created && steps.another_in_progress()) {
      if (const auto pause = busy_wait.NextPause()) {
        if (!said_waiting) {
          WriteErrorLine(L"another shadow copy creation is in progress; waiting up to " +
                         std::to_wstring(busy_wait_allowed.count()) +
                         L" s for it to end (--busy-wait)");
          said_waiting = true;
        }
        std::this_thread::sleep_for(*pause);
        continue;
      }
    }
    if (!created) return 1;
    if (!RetainNewest(steps.all_done(), keep, volumes, front)) return 1;
    return 0;
  }
}

}  // namespace vosk::cli
