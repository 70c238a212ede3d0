/*
 * Decides which of a hardware provider's answers VSS passes on to a requestor. A table pairs each
 * provider method name with the failure codes its page lists. AsVssReports looks up the method and
 * either keeps a listed code or replaces it with VSS_E_UNEXPECTED_PROVIDER_ERROR. ResultText
 * renders a code as hex plus its symbol, for messages.
 */
#include "vss/provider_results.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "base/hresult_names.h"

namespace vosk::vss {
namespace {

struct MethodResults {
  std::string_view method;
  std::initializer_list<HRESULT> listed;  // besides S_OK, which every method may answer
};

// Each method's return values as its page lists them.
const MethodResults kMethodResults[] = {
    {"AreLunsSupported", {E_OUTOFMEMORY, E_INVALIDARG, VSS_E_PROVIDER_VETO}},
    {"BeginPrepareSnapshot",
     {E_OUTOFMEMORY, E_INVALIDARG, VSS_E_MAXIMUM_NUMBER_OF_SNAPSHOTS_REACHED,
      VSS_E_OBJECT_NOT_FOUND, VSS_E_PROVIDER_VETO, VSS_E_UNSUPPORTED_CONTEXT,
      VSS_E_VOLUME_NOT_SUPPORTED_BY_PROVIDER}},
    {"EndPrepareSnapshots",
     {E_OUTOFMEMORY, VSS_E_INSUFFICIENT_STORAGE, VSS_E_OBJECT_NOT_FOUND, VSS_E_PROVIDER_VETO}},
    {"PreCommitSnapshots", {E_OUTOFMEMORY, VSS_E_OBJECT_NOT_FOUND, VSS_E_PROVIDER_VETO}},
    {"CommitSnapshots", {E_OUTOFMEMORY, E_INVALIDARG, VSS_E_OBJECT_NOT_FOUND, VSS_E_PROVIDER_VETO}},
    {"PostCommitSnapshots", {E_OUTOFMEMORY, VSS_E_OBJECT_NOT_FOUND, VSS_E_PROVIDER_VETO}},
    {"GetTargetLuns", {E_OUTOFMEMORY, E_INVALIDARG, VSS_E_PROVIDER_VETO}},
    {"LocateLuns", {E_OUTOFMEMORY, VSS_E_PROVIDER_VETO}},
    {"OnLunEmpty", {E_OUTOFMEMORY, E_INVALIDARG, VSS_E_PROVIDER_VETO}},
};

}  // namespace

HRESULT AsVssReports(std::string_view method, HRESULT hr) {
  // S_OK returns before any lookup, so no row needs to list it.
  if (hr == S_OK) return hr;
  const auto* entry = std::find_if(std::begin(kMethodResults), std::end(kMethodResults),
                                   [&](const MethodResults& m) { return m.method == method; });
  // An unknown method name hands back hr unchanged.
  if (entry == std::end(kMethodResults)) return hr;
  const bool listed =
      std::find(entry->listed.begin(), entry->listed.end(), hr) != entry->listed.end();
  // For example, CommitSnapshots answering VSS_E_PROVIDER_VETO comes back as it is, while E_FAIL
  // or even S_FALSE, which its row lacks, becomes VSS_E_UNEXPECTED_PROVIDER_ERROR.
  return listed ? hr : VSS_E_UNEXPECTED_PROVIDER_ERROR;
}

std::string ResultText(HRESULT hr) {
  char hex[16];
  // Sixteen bytes hold "0x", eight upper-case digits and the terminator. The unsigned cast prints
  // a failure's bits, so E_FAIL shows as 0x80004005.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  const char* name = HResultSymbol(hr);
  return name ? std::string(hex) + " " + name : std::string(hex);
}

}  // namespace vosk::vss
