#include "ui/qt/time_picker_format.h"

#include <algorithm>

namespace vosk::ui {
namespace {

QString Wide(std::wstring_view text) {
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString Repeated(wchar_t c, size_t count) {
  return QString(static_cast<qsizetype>(count), QChar(static_cast<char16_t>(c)));
}

size_t RunLength(std::wstring_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] == text[at]) ++end;
  return end - at;
}

// Literal text gathered between pictures. Qt reads many letters as
// pictures, and reads two quoted pieces side by side as one piece with a
// quote in it, so text with a letter goes out as one quoted piece.
class Literal {
 public:
  void Add(std::wstring_view text) { m_text += text; }

  void FlushTo(QString& out) {
    const bool hasLetter = std::any_of(m_text.begin(), m_text.end(), [](wchar_t c) {
      return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    });
    // Qt reads '' as one quote both inside and outside a quoted piece.
    const QString text = Wide(m_text).replace(QLatin1Char('\''), QStringLiteral("''"));
    out += hasLetter ? QLatin1Char('\'') + text + QLatin1Char('\'') : text;
    m_text.clear();
  }

 private:
  std::wstring m_text;
};

// The end of the quoted text that starts after the quote at `open`: the
// next quote that is not doubled, or the end of the text.
size_t QuotedEnd(std::wstring_view pictures, size_t open) {
  size_t end = open + 1;
  while (end < pictures.size()) {
    if (pictures[end] != L'\'') {
      ++end;
    } else if (end + 1 < pictures.size() && pictures[end + 1] == L'\'') {
      end += 2;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

QString QtDateTimeFormat(std::wstring_view pictures) {
  QString out;
  Literal literal;
  for (size_t at = 0; at < pictures.size();) {
    const wchar_t c = pictures[at];
    if (c == L'\'') {
      if (at + 1 < pictures.size() && pictures[at + 1] == L'\'') {
        literal.Add(L"'");
        at += 2;
        continue;
      }
      const size_t end = QuotedEnd(pictures, at);
      std::wstring text(pictures.substr(at + 1, end - at - 1));
      for (size_t quote = text.find(L"''"); quote != std::wstring::npos;
           quote = text.find(L"''", quote + 1)) {
        text.erase(quote, 1);
      }
      literal.Add(text);
      at = end + 1;
      continue;
    }
    const size_t run = RunLength(pictures, at);
    QString picture;
    switch (c) {
      case L'h':
      case L'H':
      case L'm':
      case L's':
        picture = Repeated(c, std::min<size_t>(run, 2));
        break;
      case L't':
        picture = QStringLiteral("AP");
        break;
      case L'd':
      case L'M':
        picture = Repeated(c, std::min<size_t>(run, 4));
        break;
      case L'y':
        picture = run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        break;
      default:
        literal.Add(pictures.substr(at, run));
        break;
    }
    if (!picture.isEmpty()) {
      literal.FlushTo(out);
      out += picture;
    }
    at += run;
  }
  literal.FlushTo(out);
  return out;
}

}  // namespace vosk::ui
