#include "ui/win32/dialog_template_bytes.h"

namespace vosk::ui {
namespace {

// DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, helpID, exStyle, style,
// cDlgItems, x, y, cx, cy, menu, windowClass, title, then with DS_SETFONT:
// pointsize, weight, italic and charset bytes, typeface.
// DLGITEMTEMPLATEEX (DWORD-aligned): helpID, exStyle, style, x, y, cx, cy,
// id (DWORD), windowClass, title, extraCount.
class TemplateWriter {
 public:
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Short(short value) { Word(static_cast<WORD>(value)); }
  void Text(std::wstring_view text) {
    for (const wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  // A resource ordinal where the format allows a string or a number.
  void Ordinal(WORD value) {
    Word(0xFFFF);
    Word(value);
  }
  void AlignToDword() {
    if (m_words.size() % 2 != 0) Word(0);
  }
  void Rect(const DialogRect& rect) {
    Short(rect.x);
    Short(rect.y);
    Short(rect.cx);
    Short(rect.cy);
  }
  std::vector<WORD> Take() { return std::move(m_words); }

 private:
  std::vector<WORD> m_words;
};

std::wstring_view ClassName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kCheckBox:
    case ControlKind::kGroupBox:
      return L"Button";
    case ControlKind::kStaticText:
    case ControlKind::kIcon:
      return L"Static";
    case ControlKind::kEdit:
      return L"Edit";
    case ControlKind::kComboBox:
      return L"ComboBox";
    case ControlKind::kListView:
      return WC_LISTVIEWW;
    case ControlKind::kTimePicker:
      return DATETIMEPICK_CLASSW;
  }
  return L"Static";
}

DWORD ControlStyle(const ControlTemplate& control) {
  DWORD style = WS_CHILD | WS_VISIBLE | control.style;
  // The dialog keeps the image lists it gives a list view and destroys them
  // itself, so the control must not destroy them as well.
  if (control.kind == ControlKind::kListView) style |= LVS_SHAREIMAGELISTS;
  return style;
}

void WriteControl(TemplateWriter& out, const ControlTemplate& control) {
  out.AlignToDword();
  out.Dword(0);
  out.Dword(control.exStyle);
  out.Dword(ControlStyle(control));
  out.Rect(control.rect);
  out.Dword(static_cast<DWORD>(control.id));
  out.Text(ClassName(control.kind));
  if (control.kind == ControlKind::kIcon) {
    out.Ordinal(static_cast<WORD>(control.resourceId));
  } else {
    out.Text(control.text);
  }
  out.Word(0);
}

}  // namespace

std::vector<WORD> DialogTemplateBytes(const DialogTemplate& dialogTemplate) {
  TemplateWriter out;
  DWORD style = dialogTemplate.style | DS_SETFONT;
  // A template placed at the origin is centred over its owner, as the
  // class-library dialogs the templates come from are.
  if (dialogTemplate.rect.x == 0 && dialogTemplate.rect.y == 0) style |= DS_CENTER;
  out.Word(1);
  out.Word(0xFFFF);
  out.Dword(0);
  out.Dword(dialogTemplate.exStyle);
  out.Dword(style);
  out.Word(static_cast<WORD>(dialogTemplate.controls.size()));
  out.Rect(dialogTemplate.rect);
  out.Word(0);
  out.Word(0);
  out.Text(dialogTemplate.caption);
  out.Short(dialogTemplate.fontPointSize);
  out.Word(FW_NORMAL);
  out.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));
  out.Text(dialogTemplate.fontFace);
  for (const ControlTemplate& control : dialogTemplate.controls) WriteControl(out, control);
  return out.Take();
}

}  // namespace vosk::ui
