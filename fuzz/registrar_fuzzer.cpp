// The registrar's script interpreter: RunRegistrarScript over the fuzzer's
// text with the provider module's replacements, registering and then
// unregistering against a registry store of its own. Whatever the script,
// the answer is S_OK, a registry failure or ERROR_INVALID_DATA.
#include <string_view>

#include "fuzz/scratch_root.h"
#include "provider/module/registrar.h"

namespace {

using vosk::provider::RegistrarAction;

const vosk::provider::Replacements kReplacements = {
    {L"MODULE", L"/usr/lib/vosk/VoskVss.so"},
    {L"APPID", L"{01BE3EB1-5C51-4C5C-9A5E-6E1D8C3A2B10}"},
    {L"APPIDNAME", L"VoskVss"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vosk::fuzz::ScratchRoot();
  // Each script starts from an empty registry.
  vosk::fuzz::RemoveFile("registry.dat");
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  (void)vosk::provider::RunRegistrarScript(script, kReplacements, RegistrarAction::kRegister);
  (void)vosk::provider::RunRegistrarScript(script, kReplacements, RegistrarAction::kUnregister);
  return 0;
}
