/*
 * Implements the software provider's shadow copies as folders under the state root. Taking one
 * copies the volume's data directory into the copy's own folder and then shows that folder to the
 * host as a volume named from the copy's id. Deleting does the reverse: the volume goes first,
 * then the folder.
 */
#include "vss/system_provider.h"

#include <filesystem>
#include <stdexcept>

#include "base/guid_text.h"
#include "base/scope_guard.h"
#include "base/state_root.h"
#include "base/tree_copy.h"
#include "base/utf16.h"
#include "win32/host_admin.h"
#include "win32/host_view.h"

namespace vosk::vss {
namespace {

// Each shadow copy id gets its own folder, so copies never share files.
std::filesystem::path CopyFolder(const VSS_ID& id) {
  return StateRoot() / "vss-shadow-copies" / FormatGuid(id);
}

}  // namespace

ProviderRecord SystemProviderRecord() {
  // The version the platform's own provider reports; its version id is
  // not published, so it is the provider's id.
  return {kSystemProviderId, L"Microsoft Software Shadow Copy provider 1.0",
          VSS_PROV_SYSTEM,   L"1.0.0.7",
          kSystemProviderId, GUID_NULL};
}

// True only for a volume the host shows now with a disk number and a fixed drive type; an unknown
// name gives false.
bool SystemProviderSupports(const std::wstring& volume) {
  const win32::HostView host = win32::HostView::Now();
  const win32::Volume* found = host.FindVolume(volume);
  return found != nullptr && found->disk.number != win32::kNoDisk &&
         found->type == win32::DriveType::kFixed;
}

std::wstring SystemShadowCopyVolume(const VSS_ID& id) {
  return L"\\\\?\\Volume" + FromUtf8(FormatGuid(id)) + L"\\";
}

void TakeSystemShadowCopy(const VSS_ID& id, const std::wstring& volume) {
  const win32::HostView host = win32::HostView::Now();
  const win32::Volume* original = host.FindVolume(volume);
  if (original == nullptr) throw std::runtime_error("the volume " + ToUtf8(volume) + " is gone");
  const std::filesystem::path folder = CopyFolder(id);
  // Only the parent is created here; making the copy's folder itself is left to CopyTree.
  std::filesystem::create_directories(folder.parent_path());
  // If CopyTree or AddShadowVolume throws, the guard removes the partial folder. Cancel runs only
  // after both have succeeded, so only a complete copy stays.
  ScopeGuard cut_short([&] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  (void)CopyTree(original->disk.data_directory, folder);
  win32::AddShadowVolume(SystemShadowCopyVolume(id), folder);
  cut_short.Cancel();
}

void DeleteSystemShadowCopy(const VSS_ID& id) {
  win32::RemoveShadowVolume(SystemShadowCopyVolume(id));
  std::error_code ignored;
  // Errors are ignored, so a folder that is already gone does not fail the deletion.
  std::filesystem::remove_all(CopyFolder(id), ignored);
}

}  // namespace vosk::vss
