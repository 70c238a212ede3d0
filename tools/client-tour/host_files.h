// The host's files as the tour reads and changes them: through the
// platform's file calls, by their Windows paths.
//
// Threading: any thread.
#pragma once

#include <string>

namespace vosk::tour {

// The file's text, or "(cannot be read)".
std::string ReadHostFile(const std::wstring& path);
[[nodiscard]] bool WriteHostFile(const std::wstring& path, const std::string& text);

}  // namespace vosk::tour
