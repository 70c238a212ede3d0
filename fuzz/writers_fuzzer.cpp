// The host's writers file, writers.json: ParseWriterDefinitions over the
// fuzzer's text. Writers that parse must write back to text that parses to
// the same writers.
#include <string>
#include <string_view>

#include "vss/writer_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vosk::vss::WriterDefinition> writers;
  try {
    writers = vosk::vss::ParseWriterDefinitions(text, "writers.json");
  } catch (const vosk::vss::WriterDefinitionError&) {
    return 0;
  }
  const std::string written = vosk::vss::FormatWriterDefinitions(writers);
  if (vosk::vss::ParseWriterDefinitions(written, "written") != writers) __builtin_trap();
  return 0;
}
