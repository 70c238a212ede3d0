/*
 * Implements the writers subcommand over the writer definitions that the vss layer keeps. With no
 * arguments it reads them and prints each writer, its failure if one is set, and its components.
 * Otherwise the first argument picks add, remove, clear or fail, the number of words after it is
 * checked against that action's form, and the change goes to the matching vss call. Bad forms
 * throw UsageError, and a FILE that cannot be read throws std::runtime_error.
 */
#include "writers_command.h"

#include <cstdio>

#include "base/atomic_file.h"
#include "base/guid_text.h"
#include "base/utf16.h"
#include "commandline/usage_error.h"
#include "vss/catalogue.h"
#include "vss/writer_definitions.h"

namespace vosk::vosk_host {

const char kWritersUsage[] =
    "writers [add FILE | remove NAME | clear | fail NAME PHASE [HRESULT] | fail NAME none]\n"
    "  Lists the writers a backup finds on this host, with their components, or changes\n"
    "  them. add: the writers of FILE, JSON in the layout of the host's writers.json\n"
    "  (described in platform/vss/writer_definitions.h); an instance id the host has is\n"
    "  refused. remove: every writer of that name, or the one of that instance id. fail:\n"
    "  the writer fails at PHASE (identify, prepare-backup, prepare-snapshot, freeze, thaw,\n"
    "  post-snapshot, backup-complete) with HRESULT (0x800423F4, the default, or a name\n"
    "  such as VSS_E_WRITERERROR_TIMEOUT); none: it no longer fails.";

namespace {

using commandline::UsageError;
using vss::WriterComponent;
using vss::WriterDefinition;

// How a requestor names a component: its logical path and name under a
// backslash.
std::string FullPath(const WriterComponent& component) {
  std::wstring path = L"\\" + component.logical_path;
  if (!component.logical_path.empty() && !component.logical_path.ends_with(L'\\')) path += L'\\';
  return ToUtf8(path + component.name);
}

void ListWriters() {
  const std::vector<WriterDefinition> writers = vss::ReadWriterDefinitions();
  if (writers.empty()) std::printf("the host has no writers\n");
  for (const WriterDefinition& writer : writers) {
    std::string failure;
    if (writer.failure) {
      failure = "  fails at " + vss::WriterPhaseName(writer.failure->phase) + " " +
                vss::WriterFailureText(writer.failure->result);
    }
    std::printf("%s  instance %s  class %s  components %zu%s\n", ToUtf8(writer.name).c_str(),
                FormatGuid(writer.instance_id).c_str(), FormatGuid(writer.class_id).c_str(),
                writer.components.size(), failure.c_str());
    for (const WriterComponent& component : writer.components) {
      // The files count is the sum of the plain, database and database log file lists.
      std::printf("    %s  %s%s%s  files %zu\n", FullPath(component).c_str(),
                  vss::ComponentTypeName(component.type).c_str(),
                  component.selectable ? "  selectable" : "",
                  component.notify_on_backup_complete ? "  notify" : "",
                  component.files.size() + component.database_files.size() +
                      component.database_log_files.size());
    }
  }
}

void AddWritersOfFile(const std::string& file) {
  // A file that cannot be read is reported as not existing; otherwise its bytes go to the parser
  // as text, together with the file name.
  const auto bytes = TryReadFile(file);
  if (!bytes) throw std::runtime_error(file + " does not exist");
  AddWriters(vss::ParseWriterDefinitions(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), file));
}

void SetFailure(const std::vector<std::string>& args) {
  const std::wstring name = FromUtf8(args[1]);
  // args still holds the action word: args[1] is NAME, args[2] is PHASE or none, and args[3] is
  // the optional HRESULT. RunWritersCommand has already checked that there are three or four
  // words.
  if (args[2] == "none") {
    if (args.size() > 3) throw UsageError("writers fail NAME none takes no HRESULT");
    vss::SetWriterFailure(name, std::nullopt);
    return;
  }
  const auto phase = vss::TryWriterPhaseFromName(args[2]);
  if (!phase) {
    throw UsageError("'" + args[2] +
                     "' is not identify, prepare-backup, prepare-snapshot, freeze, thaw, "
                     "post-snapshot, backup-complete or none");
  }
  // This starts with the default code. A given HRESULT replaces it only once it parses, so a bad
  // one throws before anything is set.
  vss::WriterFailure failure{*phase, VSS_E_WRITERERROR_NONRETRYABLE};
  if (args.size() > 3) {
    const auto code = vss::TryWriterFailureFromText(args[3]);
    if (!code) {
      throw UsageError("'" + args[3] +
                       "' is not a failure code (0x8XXXXXXX or a VSS_E_WRITERERROR_ name)");
    }
    failure.result = *code;
  }
  vss::SetWriterFailure(name, failure);
}

}  // namespace

void RunWritersCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    ListWriters();
    return;
  }
  const std::string& action = args[0];
  // given counts only the words after the action: `writers fail W freeze` gives 2.
  const std::size_t given = args.size() - 1;
  // Checks given against the form's bounds and, when it falls outside them, puts the whole form in
  // the message, as in "the form is: writers add FILE".
  const auto require = [&](std::size_t least, std::size_t most, const char* form) {
    if (given < least || given > most) throw UsageError("the form is: writers " + action + form);
  };
  if (action == "add") {
    require(1, 1, " FILE");
    AddWritersOfFile(args[1]);
  } else if (action == "remove") {
    require(1, 1, " NAME");
    vss::RemoveWriters(FromUtf8(args[1]));
  } else if (action == "clear") {
    require(0, 0, "");
    vss::RemoveAllWriters();
  } else if (action == "fail") {
    require(2, 3, " NAME PHASE [HRESULT]");
    SetFailure(args);
  } else {
    throw UsageError("'" + action + "' is not add, remove, clear or fail");
  }
}

}  // namespace vosk::vosk_host
