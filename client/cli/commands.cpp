/*
 * Shared helpers and the simpler vvss commands. Each command checks its words with Arguments,
 * makes a VssClient, initializes it and runs one query or operation. Shadow copies that a query
 * reports come back through front.TakeNotices() and are printed by PrintShadowCopies. For each
 * call, it looks up provider and volume names through two caches that live only for that call. An
 * engine failure makes a command return 1 without printing anything more itself.
 */
#include "client/cli/commands.h"

#include <map>

#include "base/guid_less.h"
#include "base/utf16.h"
#include "client/cli/failure_line.h"
#include "client/cli/shadow_copy_text.h"
#include "client/engine/check.h"
#include "client/engine/fixed_volumes.h"
#include "client/engine/guid_helpers.h"
#include "client/engine/hresult_error.h"
#include "client/engine/volume_helpers.h"
#include "client/engine/vssclient.h"
#include "commandline/arguments.h"
#include "commandline/usage_error.h"

namespace vosk::cli {
namespace {

using commandline::Arguments;
using commandline::UsageError;

// Every command here passes this to Initialize, except writers, which uses VSS_CTX_BACKUP.
constexpr DWORD kContextAll = 0xFFFFFFFF;

void PrintLine(const std::wstring& line) { WriteText(stdout, line + L"\n"); }

// For commands that take no operands; the first stray one is named in the error.
void NoOperands(const Arguments& arguments) {
  if (!arguments.operands().empty()) {
    throw UsageError("unexpected operand " + arguments.operands().front());
  }
}

// Any type value not listed here shows as "unknown".
const wchar_t* ProviderTypeName(VSS_PROVIDER_TYPE type) {
  switch (type) {
    case VSS_PROV_SYSTEM:
      return L"system";
    case VSS_PROV_SOFTWARE:
      return L"software";
    case VSS_PROV_HARDWARE:
      return L"hardware";
    default:
      return L"unknown";
  }
}

// How the shadow copies' providers show: "name version" and the type,
// looked up once for all of them; "N/A" for one that is gone.
class ProviderNames {
 public:
  struct Shown {
    std::wstring text;
    std::wstring type;
  };

  // The first call lists every provider at once. An id the list lacks is stored as "N/A", so it is
  // looked up only once. The returned references stay valid as entries are added, because std::map
  // does not move its entries.
  const Shown& Of(const VSS_ID& id) {
    if (!listed_) List();
    const auto known = names_.find(id);
    if (known != names_.end()) return known->second;
    return names_.emplace(id, Shown{L"N/A", L"unknown"}).first->second;
  }

 private:
  void List() {
    // Set before the query, so a failed listing is not tried again for each copy; every provider
    // then shows as "N/A".
    listed_ = true;
    client::VssClient engine;
    std::vector<client::ProviderSummary> providers;
    if (!engine.Initialize(kContextAll) || !engine.QueryProviders(providers)) return;
    for (const client::ProviderSummary& provider : providers) {
      // Keyed by id, so a provider listed twice keeps its last entry.
      names_[provider.id] = {provider.name + L" " + provider.version,
                             ProviderTypeName(provider.type)};
    }
  }

  bool listed_ = false;
  std::map<GUID, Shown, GuidLess> names_;
};

// The volumes' display names, each looked up once: a machine's shadow
// copies are of a few volumes.
class VolumeNames {
 public:
  // Caches each volume's display name the first time it is asked for, including the fallback that
  // DisplayName returns.
  const std::wstring& Of(const std::wstring& volume) {
    const auto known = names_.find(volume);
    if (known != names_.end()) return known->second;
    return names_.emplace(volume, DisplayName(volume)).first->second;
  }

 private:
  static std::wstring DisplayName(const std::wstring& volume) {
    try {
      return client::GetDisplayNameForVolume(volume);
    } catch (const client::HResultError&) {
      // A copied volume no longer on this machine shows by its unique name.
      return volume;
    }
  }

  std::map<std::wstring, std::wstring> names_;
};

}  // namespace

// The text is converted from UTF-8 to wide characters before it is parsed. A parse failure becomes
// bad use that names `what`, as in "the set id is not a GUID: abc".
VSS_ID ParseGuidArgument(const std::string& text, const char* what) {
  try {
    return client::WString2Guid(FromUtf8(text));
  } catch (const client::HResultError&) {
    throw UsageError(std::string(what) + " is not a GUID: " + text);
  }
}

// Prints one line per copy, either JSON or text.
void PrintShadowCopies(const std::vector<ShadowCopyRecord>& copies, bool json) {
  ProviderNames providers;
  VolumeNames volumes;
  for (const ShadowCopyRecord& copy : copies) {
    const std::wstring& volume = volumes.Of(copy.volume);
    const ProviderNames::Shown& provider = providers.Of(copy.provider_id);
    PrintLine(json ? ShadowCopyJson(copy, volume, provider.text, provider.type)
                   : ShadowCopyLine(copy, volume, provider.text, provider.type));
  }
}

int VolumesCommand(const Words& words, TerminalFront& /*front*/) {
  NoOperands(Arguments(words, {}, {}));
  // A zero mask is treated as failure by the check that follows.
  const DWORD drives = GetLogicalDrives();
  client::CheckWin32(L"L\"GetLogicalDrives\"", [&] { return drives != 0; });
  int listed = 0;
  int left_out = 0;
  // Writes the reason to standard error and counts the volume, so the exit code can tell "nothing
  // found" from "nothing usable".
  const auto leave_out = [&](const std::wstring& root, const std::wstring& why) {
    WriteErrorLine(root + L" is left out: " + why);
    ++left_out;
  };
  client::ForEachFixedVolume(
      drives,
      [&](const client::FixedVolume& volume) {
        // An empty unique name means its look-up failed for this root.
        if (volume.volumeName.empty()) {
          leave_out(volume.root, L"its unique volume name cannot be looked up");
          return;
        }
        PrintLine(volume.root + L"\t" + volume.volumeName + L"\t" +
                  client::GetDisplayNameForVolume(volume.volumeName));
        ++listed;
      },
      [&](const std::wstring& root, const client::HResultError& error) {
        leave_out(root, L"its names cannot be looked up (" + CodeText(error.hr()) + L")");
      });
  // Fails only when every volume found was left out. For example, 2 listed and 1 left out gives 0,
  // and a machine with no fixed volumes prints nothing and also gives 0.
  return listed == 0 && left_out > 0 ? 1 : 0;
}

int ListCommand(const Words& words, TerminalFront& front) {
  const Arguments arguments(words, {"--json"}, {});
  if (arguments.operands().size() > 1) throw UsageError("list takes at most one set id");
  // With no operand, GUID_NULL is passed to the query.
  const VSS_ID set = arguments.operands().empty()
                         ? GUID_NULL
                         : ParseGuidArgument(arguments.operands().front(), "the set id");
  client::VssClient engine;
  if (!engine.Initialize(kContextAll)) return 1;
  const bool listed = engine.QuerySnapshotSet(set);
  // Whatever notices arrived are printed even when the query failed; the exit code alone reports
  // the failure.
  PrintShadowCopies(front.TakeNotices(), arguments.Has("--json"));
  return listed ? 0 : 1;
}

int DeleteCommand(const Words& words, TerminalFront& /*front*/) {
  const Arguments arguments(words, {}, {});
  if (arguments.operands().empty()) throw UsageError("delete needs a shadow copy id");
  std::vector<VSS_ID> ids;
  // Every id is parsed before any deletion, so one bad id is bad use and nothing is deleted.
  for (const std::string& operand : arguments.operands()) {
    ids.push_back(ParseGuidArgument(operand, "the shadow copy id"));
  }
  int status = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    client::VssClient engine;
    // A failed initialization returns at once, and the ids after it are not tried.
    if (!engine.Initialize(kContextAll)) return 1;
    if (engine.DeleteSnapshot(ids[i])) {
      // Index i matches the operand, since ids was filled in operand order; the id is echoed as
      // the user typed it.
      PrintLine(L"deleted " + FromUtf8(arguments.operands()[i]));
    } else {
      // A failed deletion marks the exit code but does not stop the remaining ones.
      status = 1;
    }
  }
  return status;
}

int ExposeCommand(const Words& words, TerminalFront& front) {
  const Arguments arguments(words, {}, {});
  // Takes exactly two operands: the id, then the target passed to ExposeSnapshotLocally.
  if (arguments.operands().size() != 2)
    throw UsageError("expose needs a shadow copy id and a target");
  const VSS_ID id = ParseGuidArgument(arguments.operands()[0], "the shadow copy id");
  client::VssClient engine;
  if (!engine.Initialize(kContextAll)) return 1;
  if (!engine.ExposeSnapshotLocally(id, FromUtf8(arguments.operands()[1]))) return 1;
  // The properties are read again so that the printed line shows the copy after exposure; the line
  // is printed even when this read fails.
  const bool refreshed = engine.GetSnapshotProperties(id);
  PrintShadowCopies(front.TakeNotices(), false);
  return refreshed ? 0 : 1;
}

int ProvidersCommand(const Words& words, TerminalFront& /*front*/) {
  NoOperands(Arguments(words, {}, {}));
  client::VssClient engine;
  std::vector<client::ProviderSummary> providers;
  if (!engine.Initialize(kContextAll) || !engine.QueryProviders(providers)) return 1;
  for (const client::ProviderSummary& provider : providers) {
    // The fields are separated by tabs: id, name, version, type.
    PrintLine(GuidText(provider.id) + L"\t" + provider.name + L"\t" + provider.version + L"\t" +
              ProviderTypeName(provider.type));
  }
  return 0;
}

int WritersCommand(const Words& words, TerminalFront& /*front*/) {
  NoOperands(Arguments(words, {}, {}));
  client::VssClient engine;
  if (!engine.Initialize(VSS_CTX_BACKUP) || !engine.GatherWriterMetadata()) return 1;
  // Prints one "writer" line, then an indented "component" line for each of its components; "-"
  // stands for a false flag or for no affected volumes.
  for (const client::VssWriter& writer : engine.writers()) {
    PrintLine(L"writer\t" + writer.name + L"\t" + writer.id + L"\t" + writer.instanceId);
    for (const client::VssComponent& component : writer.components) {
      std::wstring volumes;
      for (const std::wstring& volume : component.affectedVolumes) {
        // Joins the display names of the affected volumes with commas, with no leading comma.
        volumes += (volumes.empty() ? L"" : L",") + client::GetDisplayNameForVolume(volume);
      }
      PrintLine(L"  component\t" + component.fullPath + L"\t" +
                (component.isSelectable ? L"selectable" : L"-") + L"\t" +
                (component.notifyOnBackupComplete ? L"notify" : L"-") + L"\t" +
                (volumes.empty() ? L"-" : volumes));
    }
  }
  return 0;
}

}  // namespace vosk::cli
