// A live dialog of the dialog layer, and the handler that gives it its
// behaviour. A backend makes the dialog from its template, calls the
// handler for every event, and serves the handler's calls on the controls,
// which it addresses by their template ids. The handlers hold the whole
// logic; a backend only renders and forwards.
//
// Threading: a dialog, its controls and its handler belong to the dialog
// thread; every call here is made there, and every handler method is called
// there. A call naming an id the template lacks, or a control of another
// kind, does nothing and answers the empty value.
#pragma once

#include <string>

#include "ui/dialog_template.h"

namespace vosk::ui {

// A small-image list cut from a bitmap resource, as ImageList_LoadImage
// makes it: images `imageWidth` pixels wide, `maskColour` transparent.
struct ImageListSource {
  int bitmapId;
  int imageWidth;
  int grow;
  COLORREF maskColour;
};

struct ListColumn {
  std::wstring heading;
  int format;  // LVCFMT_
  int widthPixels;
};

// A list-view control in list or report mode. Items are 0-based rows; a
// row's text is sub-item 0, report columns 1.. are sub-items 1...
class ListView {
 public:
  virtual ~ListView() = default;

  virtual void SetSmallImages(const ImageListSource& images) = 0;
  virtual DWORD ExtendedStyle() const = 0;
  virtual void SetExtendedStyle(DWORD exStyle) = 0;
  // Inserts at `index`, or at the end when `index` is past it.
  virtual void InsertColumn(int index, const ListColumn& column) = 0;
  virtual int ColumnCount() const = 0;

  virtual int ItemCount() const = 0;
  // Inserts a row at `index` (or at the end when past it) with `text`,
  // `image` and `data`, unselected; the row's index.
  virtual int InsertItem(int index, const std::wstring& text, int image, LPARAM data) = 0;
  virtual bool DeleteItem(int item) = 0;
  virtual void DeleteAllItems() = 0;
  virtual void SetItemText(int item, int subItem, const std::wstring& text) = 0;
  virtual std::wstring ItemText(int item, int subItem) const = 0;
  virtual LPARAM ItemData(int item) const = 0;
  virtual int ItemImage(int item) const = 0;
  virtual void SetItemImage(int item, int image) = 0;
  // LVIS_SELECTED and LVIS_FOCUSED. Changing the selected state of a
  // single-selection list deselects the row that was selected.
  virtual UINT ItemState(int item, UINT mask) const = 0;
  virtual void SetItemState(int item, UINT state, UINT mask) = 0;
  // The next row after `after` (-1: from the first) with all of `flags`
  // (LVNI_SELECTED, LVNI_FOCUSED; LVNI_ALL any row), or -1.
  virtual int NextItem(int after, UINT flags) const = 0;
  virtual int SelectedCount() const = 0;
};

// An LVN_ITEMCHANGED notice: sent, synchronously, whenever a row's
// selected or focused state changes, by the operator or by SetItemState.
// Inserting and deleting rows send none.
struct ItemChange {
  int item;
  UINT oldState;
  UINT newState;
};

class Dialog {
 public:
  virtual ~Dialog() = default;

  virtual const DialogTemplate& Template() const = 0;
  // Ends the modal run with `result` once the current handler returns.
  virtual void EndDialog(int result) = 0;

  // The big and small icons of the window.
  virtual void SetIcon(int iconId) = 0;
  // A separator and then an item with `commandId` and `text` at the end of
  // the window's system menu; choosing it calls OnSysCommand.
  virtual void AppendSystemMenuItem(UINT commandId, const std::wstring& text) = 0;

  // An item with `commandId` and `text` at the end of the context menu of
  // control `controlId`; choosing it calls OnCommand(commandId, 0). The
  // item is enabled and disabled by its command id, as controls are.
  virtual void AppendContextMenuItem(int controlId, int commandId, const std::wstring& text) = 0;

  virtual void EnableControl(int id, bool enable) = 0;
  virtual bool IsControlEnabled(int id) const = 0;
  virtual void SetControlText(int id, const std::wstring& text) = 0;
  virtual std::wstring ControlText(int id) const = 0;

  // Check boxes.
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool IsChecked(int id) const = 0;

  // Combo boxes: the selected entry's index in the (sorted) list, CB_ERR
  // for none.
  virtual int ComboSelection(int id) const = 0;
  virtual void SetComboSelection(int id, int index) = 0;

  // Time pickers: the format (DTM_SETFORMATW's pictures: h hh H HH m mm s
  // ss t tt, quoted text), and the date and time shown.
  virtual void SetTimePickerFormat(int id, const std::wstring& format) = 0;
  virtual void SetTimePickerTime(int id, const SYSTEMTIME& time) = 0;
  virtual SYSTEMTIME TimePickerTime(int id) const = 0;

  virtual ListView& List(int id) = 0;

  // Minimised painting: whether the window is minimised, its client size,
  // and the drawing of an icon over the erased icon background.
  virtual bool IsIconic() const = 0;
  virtual SIZE ClientSize() const = 0;
  virtual SIZE SystemIconSize() const = 0;
  virtual void DrawIconAt(int iconId, int x, int y) = 0;
};

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;

  // The dialog is made and its controls hold their template state; `dialog`
  // stays valid until OnDestroy returns. True: the backend focuses the
  // first tab stop.
  virtual bool OnInitDialog(Dialog& dialog) = 0;
  // A button click (BN_CLICKED), a combo box selection change
  // (CBN_SELCHANGE), or a command with no control (code 0). IDOK and
  // IDCANCEL also come from Enter and Escape; by default they end the
  // dialog with their id.
  virtual void OnCommand(int id, int notifyCode);
  virtual void OnItemChanged(int listId, const ItemChange& change);
  // The dialog's own messages (WM_USER and above), posted or sent.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnSysCommand(UINT commandId);
  // The close message (the title bar's close button, or WM_CLOSE posted).
  // By default it ends the dialog with IDCANCEL.
  virtual void OnClose();
  // The window is going; after this the dialog is gone.
  virtual void OnDestroy();
  // Painting; false leaves it to the backend.
  virtual bool OnPaint();
  // The minimised window is about to be dragged (WM_QUERYDRAGICON): the id
  // of the icon resource shown while it is dragged, or 0 to leave it to the
  // backend (the platform's default cursor). Only the Win32 backend asks:
  // Qt has no such query.
  virtual int OnQueryDragIcon();

 protected:
  // Set by the backend before OnInitDialog.
  friend class DialogBinding;
  Dialog* m_dialog = nullptr;
};

// How a backend attaches a handler to its dialog, so the defaults above
// can reach it.
class DialogBinding {
 public:
  static void Attach(DialogHandler& handler, Dialog* dialog) { handler.m_dialog = dialog; }
};

}  // namespace vosk::ui
