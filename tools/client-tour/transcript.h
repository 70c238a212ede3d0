// The tour's record: each line goes to standard output and to
// "transcript.txt", each picture to a PNG beside it, in one directory.
//
// Threading: the GUI thread.
#pragma once

#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/utf16.h"
#include "ui/qt/qt_widget_access.h"

namespace vosk::tour {

class Transcript {
 public:
  explicit Transcript(std::filesystem::path directory)
      : m_directory(std::move(directory)),
        m_file((std::filesystem::create_directories(m_directory), m_directory / "transcript.txt")) {}

  void Line(const std::wstring& text) {
    const std::string line = ToUtf8(text);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    m_file << line << '\n' << std::flush;
  }

  // Saves `window` as `name`; false when it could not be written.
  bool Shot(QWidget& window, const std::string& name) {
    if (!ui::SaveScreenshot(window, (m_directory / name).string())) {
      Line(L"  (the picture " + FromUtf8(name) + L" could not be saved)");
      return false;
    }
    Line(L"  picture: " + FromUtf8(name));
    return true;
  }

 private:
  std::filesystem::path m_directory;
  std::ofstream m_file;
};

}  // namespace vosk::tour
