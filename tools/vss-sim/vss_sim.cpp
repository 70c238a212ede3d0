// vss-sim: lists the registered providers and the host's disks, makes
// shadow copy sets of disks with the registered hardware providers, and
// lists and deletes shadow copies. "session" reads commands from standard
// input and keeps the providers loaded between them, as the long-running
// service does.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "base/file_lock.h"
#include "base/guid_text.h"
#include "base/hresult_names.h"
#include "base/owned_bstr.h"
#include "base/utf16.h"
#include "commandline/numbers.h"
#include "commandline/subcommands.h"
#include "emulator/array_emulator.h"
#include "emulator/configured_host.h"
#include "emulator/host_disk_source.h"
#include "provider/array/rscc.h"
#include "tools/vss-sim/orphans.h"
#include "vss/vss_coordinator.h"
#include "vss/vss_service.h"
#include "win32/host_view.h"

namespace {

using vosk::vss::VssService;

// Printed after the bad-use messages that end in status 2, and passed to AnswerWithoutCommand in
// main. The context defaults it states are the ones Create starts from.
constexpr const char* kUsage =
    "usage: vss-sim providers\n"
    "       vss-sim disks\n"
    "       vss-sim create [--context N] [--vreplica] DISK|VOLUME...\n"
    "       vss-sim expose ID X:|FOLDER\n"
    "       vss-sim writers          (the host's writers as a requestor sees them)\n"
    "       vss-sim list\n"
    "       vss-sim delete ID|all\n"
    "       vss-sim orphans [--delete]\n"
    "       vss-sim session          (the commands above, one per line, from standard input)\n"
    "DISK is a disk's path (\\\\.\\physicaldrive0) or number (0); VOLUME a unique volume name\n"
    "(\\\\?\\Volume{...}\\) or a mount point (C:\\). The context defaults to 0x9\n"
    "(VSS_CTX_APP_ROLLBACK); --vreplica adds 0x00040000. orphans lists the emulated array's\n"
    "snapshots that no shadow copy owns, and the shadow copies whose snapshot is gone; --delete\n"
    "deletes those snapshots and removes those shadow copies' records. Exit status: 0 done,\n"
    "1 failed (a set that kept only some of its shadow copies too), 2 bad use. The state lives\n"
    "under $VOSK_ROOT.\n";

// The codes a shadow copy set, an exposure or the writers' gathering
// answers by name; any other shows by its value alone.
const char* ResultName(HRESULT hr) {
  // Only these codes get a symbol. HResultSymbolAmong is asked to search this list alone, so a
  // code that is not in it gets no name.
  constexpr HRESULT kNamed[] = {S_OK,
                                E_OUTOFMEMORY,
                                VSS_S_SOME_SNAPSHOTS_NOT_IMPORTED,
                                VSS_E_OBJECT_ALREADY_EXISTS,
                                VSS_E_MAXIMUM_NUMBER_OF_VOLUMES_REACHED,
                                VSS_E_UNEXPECTED,
                                VSS_E_PROVIDER_VETO,
                                VSS_E_OBJECT_NOT_FOUND,
                                VSS_E_VOLUME_NOT_SUPPORTED,
                                VSS_E_SNAPSHOT_SET_IN_PROGRESS,
                                VSS_E_HOLD_WRITES_TIMEOUT,
                                VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED};
  const char* name = vosk::HResultSymbolAmong(kNamed, hr);
  // An unnamed code becomes the empty string, so the callers' "0x%08X %s" prints the hex value
  // followed by nothing.
  return name != nullptr ? name : "";
}

// A disk named by its number or path, or the disk behind a volume named
// by its unique name or a mount point.
std::string DiskPath(const std::string& word) {
  // An all-digit word is a disk number: "7" becomes \\.\physicaldrive7. The empty check is needed
  // because find_first_not_of on "" also answers npos, which would otherwise turn "" into a bare
  // \\.\physicaldrive.
  if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
    return "\\\\.\\physicaldrive" + word;
  }
  vosk::win32::WindowsPath path;
  // A word that does not parse as a Windows path is passed on unchanged, and CreateSnapshotSet
  // decides what to make of it.
  if (vosk::win32::ParseWindowsPath(vosk::FromUtf8(word), path) != ERROR_SUCCESS) return word;
  // The location points into the view, which must outlive its reading.
  const vosk::win32::HostView host = vosk::win32::HostView::Now();
  vosk::win32::Location location;
  if (host.Resolve(path, location) == ERROR_SUCCESS && location.mount_point) {
    return "\\\\.\\physicaldrive" + std::to_string(location.volume->disk.number);
  }
  return word;
}

// Formats seconds as UTC. The buffer holds the 23 characters of "YYYY-MM-DD HH:MM:SS UTC" plus the
// terminator.
std::string Time(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&time));
  return text;
}

// One line per registered provider. An empty list is not a failure and returns 0 after the hint;
// only an unreadable registration returns 1.
int Providers() {
  std::vector<vosk::vss::RegisteredProvider> providers;
  if (FAILED(vosk::vss::ListProviders(providers))) {
    std::fprintf(stderr, "vss-sim: the registered providers cannot be read\n");
    return 1;
  }
  if (providers.empty()) std::printf("no providers are registered (register one with regsvr)\n");
  for (const auto& provider : providers) {
    std::printf("%s  %s  version %s  class %s  %s\n", vosk::FormatGuid(provider.id).c_str(),
                vosk::ToUtf8(provider.name).c_str(), vosk::ToUtf8(provider.version).c_str(),
                vosk::FormatGuid(provider.class_id).c_str(),
                provider.type == VSS_PROV_HARDWARE ? "hardware" : "not hardware");
  }
  return 0;
}

// The adapter and SCSI address are printed for every disk. Vendor, product, revision and serial
// are printed only for a described disk, and a disk that is not described gets its reason instead.
// A null serial prints as "-".
int Disks(VssService& service) {
  for (const auto& disk : service.Disks()) {
    const auto& info = disk.info.get();
    std::printf("%s  adapter %u bus %u target %u lun %u  ", disk.path.c_str(), disk.adapter,
                disk.address.bus, disk.address.target, disk.address.lun);
    if (!disk.described) {
      std::printf("unsupported: %s\n", disk.reason.c_str());
      continue;
    }
    std::printf("%s %s %s, serial %s, %u identifier(s)\n", info.m_szVendorId, info.m_szProductId,
                info.m_szProductRevision, info.m_szSerialNumber ? info.m_szSerialNumber : "-",
                static_cast<unsigned>(info.m_deviceIdDescriptor.m_cIdentifiers));
  }
  return 0;
}

// Options and disk words may come in any order, and order matters. --vreplica ORs
// VSS_VOLSNAP_ATTR_PLEX into the context, while --context replaces the whole value. So "--vreplica
// --context 9" loses the plex bit, but "--context 9 --vreplica" keeps it.
int Create(VssService& service, const std::vector<std::string>& args) {
  LONG context = VSS_CTX_APP_ROLLBACK;
  std::vector<std::string> disks;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--vreplica") {
      context |= VSS_VOLSNAP_ATTR_PLEX;
    } else if (args[i] == "--context") {
      // --context consumes the following word with ++i, so that number is never read as a disk. A
      // missing or unparsable number is bad use.
      const auto value =
          i + 1 < args.size() ? vosk::commandline::TryParseNumber(args[++i], 0xFFFFFFFF)
                              : std::nullopt;
      if (!value) {
        std::fprintf(stderr, "vss-sim create: --context needs a number\n");
        return 2;
      }
      context = static_cast<LONG>(*value);
    } else if (args[i].starts_with("-")) {
      std::fprintf(stderr, "vss-sim create: unknown option '%s'\n%s", args[i].c_str(), kUsage);
      return 2;
    } else {
      // Each disk word is normalised by DiskPath. Repeated words are passed along as repeated
      // entries.
      disks.push_back(DiskPath(args[i]));
    }
  }
  if (disks.empty()) {
    std::fprintf(stderr, "vss-sim create: name at least one disk\n%s", kUsage);
    return 2;
  }
  const auto result = service.CreateSnapshotSet(disks, context);
  // The phase timings and the hold time are printed before the result is judged, so a failed set
  // still shows how far it got.
  for (const auto& timing : result.timings) {
    std::printf("  %-26s %9.1f ms\n", timing.phase.c_str(), timing.milliseconds);
  }
  if (result.hold_writes_milliseconds > 0) {
    std::printf("  writes held for %.1f ms\n", result.hold_writes_milliseconds);
  }
  // A failed set reports the failing call, when there is one, and its message, and lists no shadow
  // copies.
  if (FAILED(result.result)) {
    std::fprintf(stderr, "vss-sim: the shadow copy set failed%s%s: 0x%08X %s: %s\n",
                 result.failed_call.empty() ? "" : " in ", result.failed_call.c_str(),
                 static_cast<unsigned>(result.result), ResultName(result.result),
                 result.message.c_str());
    return 1;
  }
  std::printf("shadow copy set %s: 0x%08X %s\n", vosk::FormatGuid(result.set_id).c_str(),
              static_cast<unsigned>(result.result), ResultName(result.result));
  for (const auto& copy : result.shadow_copies) {
    std::printf("  shadow copy %s of %s on %s\n", vosk::FormatGuid(copy.id).c_str(),
                copy.original.c_str(), copy.snapshot_disk.c_str());
  }
  // A set whose overall result succeeded but which is not complete still prints the copies it
  // made, yet exits 1.
  if (!result.complete()) {
    std::fprintf(stderr, "vss-sim: the shadow copy set is incomplete: %s\n",
                 result.message.c_str());
    return 1;
  }
  return 0;
}

// Reads the catalogue directly and does not need the service. The volume and exposure lines appear
// only when those fields are set.
int List() {
  const auto copies = vosk::vss::ReadCatalogue();
  if (copies->empty()) std::printf("no shadow copies\n");
  for (const auto& copy : *copies) {
    std::printf("%s  set %s  provider %s\n    of %s on %s, made %s, attributes 0x%08X\n",
                vosk::FormatGuid(copy.id).c_str(), vosk::FormatGuid(copy.set_id).c_str(),
                vosk::FormatGuid(copy.provider_id).c_str(), copy.original.c_str(),
                copy.snapshot_disk.c_str(), Time(copy.created).c_str(), copy.attributes);
    if (!copy.original_volume.empty()) std::printf("    volume %s\n", copy.original_volume.c_str());
    if (!copy.exposed_name.empty()) std::printf("    exposed as %s\n", copy.exposed_name.c_str());
  }
  return 0;
}

// Takes exactly one word. "all" collects the ids in the catalogue at this moment, and an empty
// catalogue then deletes nothing and returns 0.
int Delete(VssService& service, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "vss-sim delete: name one shadow copy id, or all\n");
    return 2;
  }
  std::vector<VSS_ID> ids;
  if (args[0] == "all") {
    for (const auto& copy : *vosk::vss::ReadCatalogue()) ids.push_back(copy.id);
  } else {
    const auto id = vosk::ParseGuid(args[0]);
    if (!id) {
      std::fprintf(stderr, "vss-sim delete: '%s' is not a shadow copy id\n", args[0].c_str());
      return 2;
    }
    ids.push_back(*id);
  }
  int status = 0;
  // Every id is attempted even after a failure. Each gets a line with the service's message, and
  // any failed deletion makes the status 1.
  for (const VSS_ID& id : ids) {
    std::string message;
    const HRESULT hr = service.DeleteShadowCopy(id, message);
    std::printf("%s: %s\n", vosk::FormatGuid(id).c_str(), message.c_str());
    if (FAILED(hr)) status = 1;
  }
  return status;
}

int Orphans(const std::vector<std::string>& args) {
  // The only accepted arguments are none or exactly "--delete"; "--delete --delete" is bad use.
  const bool remove = args.size() == 1 && args[0] == "--delete";
  if (!args.empty() && !remove) {
    std::fprintf(stderr, "vss-sim orphans: the only option is --delete\n");
    return 2;
  }
  // Neither a set being made nor a deletion may change the picture while
  // it is taken and acted on.
  auto set_lock = vosk::FileLock::TryExclusive(vosk::vss::SnapshotSetLockFile());
  // The set lock is only tried, so a set in progress ends the command with 1 rather than waiting
  // for it.
  if (!set_lock) {
    std::fprintf(stderr, "vss-sim orphans: a shadow copy set is being made; try again\n");
    return 1;
  }
  vosk::FileLock deletion(vosk::vss::DeletionLockFile(), vosk::FileLock::Mode::kExclusive);
  // The array's state and the catalogue are read only after both locks are held, so the two
  // comparisons below see one consistent picture.
  const auto world = vosk::emulator::CurrentArrayEmulator().Snapshot();
  const auto catalogue = vosk::vss::ReadCatalogue();
  const auto stale = vosk::vss_sim::FindStaleShadowCopies(world, *catalogue);
  const auto orphans = vosk::vss_sim::FindOrphans(world, *catalogue);
  if (stale.empty() && orphans.empty()) std::printf("no orphaned snapshots\n");
  for (const auto& record : stale) {
    // With --delete, a stale record is removed before its line is printed. A removal does not
    // affect the exit status.
    if (remove) vosk::vss_sim::RemoveStaleRecord(record);
    std::printf("shadow copy %s of %s on %s, whose snapshot is gone (%s)%s\n",
                vosk::FormatGuid(record.copy.id).c_str(), record.copy.original.c_str(),
                record.copy.snapshot_disk.c_str(), record.why.c_str(),
                remove ? ": record removed" : "");
  }
  int status = 0;
  for (const auto& orphan : orphans) {
    // Every orphan is printed. The exported LUN and the host disk are added only when they are
    // known.
    std::printf("array %016" PRIx64 " LUN %u snapshot tag %u", orphan.system_id, orphan.source_lun,
                orphan.tag);
    if (orphan.snapshot_lun) std::printf(", exported as LUN %u", *orphan.snapshot_lun);
    if (!orphan.disk.empty()) std::printf(" on %s", orphan.disk.c_str());
    if (!remove) {
      std::printf("\n");
      continue;
    }
    std::string message;
    // Only a failed snapshot deletion makes the status 1, and the loop still goes on to the
    // remaining orphans.
    const std::uint32_t code = vosk::vss_sim::DeleteOrphan(orphan, message);
    if (code == RSCC_OK) {
      std::printf(": deleted\n");
    } else {
      std::printf(": not deleted, %s (library code %u)\n", message.c_str(), code);
      status = 1;
    }
  }
  return status;
}

// Commands that take no arguments refuse any.
bool NoArguments(const std::string& command, const std::vector<std::string>& args) {
  // On refusal it prints the usage and answers false, which the callers in Run turn into status 2.
  if (args.empty()) return true;
  std::fprintf(stderr, "vss-sim %s: takes no arguments\n%s", command.c_str(), kUsage);
  return false;
}

// Through the requestor interfaces, as a requestor exposes one.
int Expose(const std::vector<std::string>& args) {
  // Needs exactly two words with a GUID first; anything else is bad use, before any COM call is
  // made.
  const auto id = args.size() == 2 ? vosk::ParseGuid(args[0]) : std::nullopt;
  if (!id) {
    std::fprintf(stderr, "vss-sim expose: name a shadow copy id and a drive letter or folder\n");
    return 2;
  }
  vosk::ComPtr<IVssBackupComponents> backup;
  HRESULT hr = CreateVssBackupComponents(
      reinterpret_cast<IVssBackupComponents**>(backup.put_void()));
  // Each step runs only if the previous one succeeded, so hr ends up holding the first failure.
  if (SUCCEEDED(hr)) hr = backup->InitializeForBackup();
  // VSS_CTX_ALL lets the call address a shadow copy of any context, whichever context made it.
  if (SUCCEEDED(hr)) hr = backup->SetContext(VSS_CTX_ALL);
  std::wstring target = vosk::FromUtf8(args[1]);
  VSS_PWSZ exposed = nullptr;
  if (SUCCEEDED(hr)) {
    // target.data() supplies the non-const wide string the call takes. The shadow copy is exposed
    // locally at that drive letter or folder.
    hr = backup->ExposeSnapshot(*id, nullptr, VSS_VOLSNAP_ATTR_EXPOSED_LOCALLY, target.data(),
                                &exposed);
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "vss-sim expose: 0x%08X %s\n", static_cast<unsigned>(hr), ResultName(hr));
    return 1;
  }
  std::printf("exposed as %s\n", vosk::ToUtf8(exposed).c_str());
  // The returned name is freed only on success, after it has been printed.
  CoTaskMemFree(exposed);
  return 0;
}

// Through the requestor interfaces: the writers' metadata and status.
int Writers() {
  vosk::ComPtr<IVssBackupComponents> backup;
  HRESULT hr = CreateVssBackupComponents(
      reinterpret_cast<IVssBackupComponents**>(backup.put_void()));
  if (SUCCEEDED(hr)) hr = backup->InitializeForBackup();
  IVssAsync* async = nullptr;
  // The gathering is asynchronous. Wait's own result is ignored, and the status from QueryStatus
  // decides.
  if (SUCCEEDED(hr)) hr = backup->GatherWriterMetadata(&async);
  if (SUCCEEDED(hr)) {
    (void)async->Wait(INFINITE);
    HRESULT status = S_OK;
    (void)async->QueryStatus(&status, nullptr);
    async->Release();
    // A failed gathering is carried in hr, so it is reported like any other failed call.
    if (FAILED(status)) hr = status;
  }
  UINT count = 0;
  if (SUCCEEDED(hr)) hr = backup->GetWriterMetadataCount(&count);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vss-sim writers: 0x%08X %s\n", static_cast<unsigned>(hr), ResultName(hr));
    return 1;
  }
  if (count == 0) std::printf("no writers (add some with vosk-host writers add FILE)\n");
  for (UINT i = 0; i < count; ++i) {
    VSS_ID instance{}, writer{};
    vosk::ComPtr<IVssExamineWriterMetadata> metadata;
    // A writer whose metadata or identity cannot be read is skipped silently, and the command
    // still exits 0.
    if (FAILED(backup->GetWriterMetadata(
            i, &instance, reinterpret_cast<IVssExamineWriterMetadata**>(metadata.put_void())))) {
      continue;
    }
    vosk::OwnedBstr name;
    VSS_USAGE_TYPE usage{};
    VSS_SOURCE_TYPE source{};
    UINT includes = 0, excludes = 0, components = 0;
    if (FAILED(metadata->GetIdentity(&instance, &writer, name.out(), &usage, &source)) ||
        FAILED(metadata->GetFileCounts(&includes, &excludes, &components))) {
      continue;
    }
    std::printf("%s  class %s  instance %s\n", vosk::ToUtf8(name.str()).c_str(),
                vosk::FormatGuid(writer).c_str(), vosk::FormatGuid(instance).c_str());
    for (UINT c = 0; c < components; ++c) {
      vosk::ComPtr<IVssWMComponent> component;
      PVSSCOMPONENTINFO info = nullptr;
      if (FAILED(metadata->GetComponent(c, reinterpret_cast<IVssWMComponent**>(
                                               component.put_void()))) ||
          FAILED(component->GetComponentInfo(&info))) {
        continue;
      }
      // The printed file count is the sum of files, databases and log files. Null strings print as
      // empty.
      std::printf("    component %s\\%s \"%s\", %u file(s)%s\n",
                  vosk::ToUtf8(info->bstrLogicalPath ? info->bstrLogicalPath : L"").c_str(),
                  vosk::ToUtf8(info->bstrComponentName ? info->bstrComponentName : L"").c_str(),
                  vosk::ToUtf8(info->bstrCaption ? info->bstrCaption : L"").c_str(),
                  info->cFileCount + info->cDatabases + info->cLogFiles,
                  info->bSelectable ? ", selectable" : "");
      (void)component->FreeComponentInfo(info);
    }
  }
  return 0;
}

int Run(VssService& service, const std::vector<std::string>& words);

// Blank lines and lines starting with "#" are skipped and not echoed. Every other line is echoed
// with "> " and flushed, so the echo comes before that command's output.
int Session(VssService& service) {
  int status = 0;
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    if (words.empty() || words[0].starts_with("#")) continue;
    std::printf("> %s\n", line.c_str());
    std::fflush(stdout);
    // A nested session is echoed but skipped; running it would read the same standard input again.
    if (words[0] == "session") continue;
    // The session answers the worst status seen, so bad use outranks failure: commands ending 1, 2
    // and 0 give 2.
    status = std::max(status, Run(service, words));
    std::fflush(stdout);
  }
  return status;
}

// words must not be empty; Session never passes an empty line. An exception from any command
// becomes status 1, with the command named.
int Run(VssService& service, const std::vector<std::string>& words) {
  const std::string& command = words[0];
  const std::vector<std::string> args(words.begin() + 1, words.end());
  try {
    if (command == "providers") return NoArguments(command, args) ? Providers() : 2;
    if (command == "disks") return NoArguments(command, args) ? Disks(service) : 2;
    if (command == "create") return Create(service, args);
    if (command == "list") return NoArguments(command, args) ? List() : 2;
    if (command == "delete") return Delete(service, args);
    if (command == "expose") return Expose(args);
    if (command == "writers") return NoArguments(command, args) ? Writers() : 2;
    if (command == "orphans") return Orphans(args);
    if (command == "session") return NoArguments(command, args) ? Session(service) : 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vss-sim %s: %s\n", command.c_str(), error.what());
    return 1;
  }
  // Reached only when no command matched, because every matched branch returns.
  std::fprintf(stderr, "vss-sim: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // The command line may be answered here, and the program ends, before any host configuration or
  // COM setup.
  if (const auto answer = vosk::commandline::AnswerWithoutCommand(words, kUsage)) return *answer;
  try {
    // The configured SCSI host and host disks are installed before the service is built on
    // CurrentScsiHost. A configuration error ends the program with 1.
    vosk::emulator::UseConfiguredScsiHost();
    vosk::emulator::UseConfiguredHostDisks();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vss-sim: %s\n", error.what());
    return 1;
  }
  // Expose and Writers use the requestor COM interfaces, so COM is initialised before any command
  // runs.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int status;
  {
    // The service lives in its own block, so it is destroyed before CoUninitialize.
    VssService service(vosk::scsi::CurrentScsiHost());
    status = Run(service, words);
  }
  CoUninitialize();
  return status;
}
