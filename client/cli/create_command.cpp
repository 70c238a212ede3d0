// vvss create: one shadow copy set of the volumes given, as the dialog's
// creation worker makes it, and optionally the retention of the newest
// persistent shadow copies of each volume.
#include <algorithm>

#include "base/utf16.h"
#include "client/cli/arguments.h"
#include "client/cli/commands.h"
#include "client/cli/usage_error.h"
#include "client/cli/volume_argument.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/string_helpers.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"

namespace vosk::cli {
namespace {

// Persistent, with writers: what the dialog creates.
constexpr DWORD kDefaultContext = VSS_CTX_APP_ROLLBACK;
constexpr DWORD kReplicationBit = VSS_VOLSNAP_ATTR_PLEX;
constexpr DWORD kContextAll = 0xFFFFFFFF;

DWORD ContextOf(const Arguments& arguments) {
  DWORD context = kDefaultContext;
  if (const auto given = arguments.Value("--context")) {
    const auto number = ParseNumber(*given);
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
      WriteText(stdout, L"deleted " + client::Guid2WString(copy.id) + L"\t" +
                            client::GetDisplayNameForVolume(volume) + L"\t" +
                            client::FileTimeToLocalString(copy.created) + L"\n");
    } else {
      all_deleted = false;
    }
  }
  return all_deleted;
}

}  // namespace

int CreateCommand(const Words& words, TerminalFront& front) {
  const Arguments arguments(words, {"--vreplica"},
                            {"--context", "--exclude", "--include", "--save-xml", "--keep"});
  if (arguments.operands().empty()) throw UsageError("create needs at least one volume");
  std::optional<unsigned long> keep;
  if (const auto given = arguments.Value("--keep")) {
    keep = ParseNumber(*given);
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

  client::VssClient engine;
  if (!engine.Initialize(context)) return 1;
  const auto create = (context & kReplicationBit) != 0 ? &client::VssClient::CreateVReplicaSet
                                                       : &client::VssClient::CreateSnapshotSet;
  const bool created = (engine.*create)(volumes, document, Wide(arguments.Values("--exclude")),
                                        Wide(arguments.Values("--include")));
  PrintShadowCopies(front.TakeNotices(), false);
  if (!created) return 1;
  // As the dialog's worker does: a backup with writers is completed.
  if ((context & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0 && !engine.BackupComplete()) return 1;

  if (!keep) return 0;
  bool kept = true;
  for (const std::wstring& volume : volumes) kept = KeepNewest(volume, *keep, front) && kept;
  return kept ? 0 : 1;
}

}  // namespace vosk::cli
