/*
 * Names a provider through a fresh VssClient in VSS_CTX_ALL, joining its name and version with a
 * space. A null text is treated as empty, and "N/A" is returned when the engine or the lookup
 * fails.
 */
#include "client/engine/provider_text.h"

#include "client/engine/vss_records.h"
#include "client/engine/vssclient.h"

namespace vosk::client {
namespace {

std::wstring TextOrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

std::wstring ProviderDisplayText(const VSS_ID& providerId) {
  VssClient client;
  ProviderProperties provider;
  if (!client.Initialize(VSS_CTX_ALL) || !client.GetProviderProperties(providerId, provider)) {
    return L"N/A";
  }
  return TextOrEmpty(provider.get().m_pwszProviderName) + L" " +
         TextOrEmpty(provider.get().m_pwszProviderVersion);
}

}  // namespace vosk::client
