// A dialog handler for the dialog layer's tests: it records what the
// backend tells it (commands with the check box state they came with, list
// notices, messages and the thread they ran on, system commands, closes),
// answers kAsk with twice its wParam and ends the dialog on kEnd. By
// default it ends on IDOK, IDCANCEL and close as DialogHandler does; a test
// may have it refuse either.
//
// Threading: the dialog thread, like any handler.
#pragma once

#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "ui/dialog.h"

namespace vosk::ui {

class RecordingHandler : public DialogHandler {
 public:
  static constexpr UINT kAsk = WM_USER + 1;
  static constexpr UINT kEnd = WM_USER + 9;  // ends the dialog with wParam

  struct Command {
    int id;
    int notifyCode;
    bool checkedThen;
  };

  bool OnInitDialog(Dialog& dialog) override {
    if (init) init(dialog);
    return true;
  }
  void OnCommand(int id, int notifyCode) override {
    commands.push_back({id, notifyCode, m_dialog->IsChecked(id)});
    if (endOnCommand) DialogHandler::OnCommand(id, notifyCode);
  }
  void OnItemChanged(int listId, const ItemChange& change) override {
    notices.emplace_back(listId, change);
  }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    messages.push_back(message);
    onDialogThread.push_back(std::this_thread::get_id() == m_dialogThread);
    if (message == kEnd) m_dialog->EndDialog(static_cast<int>(wParam));
    return message == kAsk ? static_cast<LRESULT>(wParam * 2) : 0;
  }
  void OnClose() override {
    ++closes;
    if (!refuseClose) DialogHandler::OnClose();
  }
  void OnSysCommand(UINT commandId) override { sysCommands.push_back(commandId); }

  // The notices of list `listId`, in order.
  std::vector<ItemChange> NoticesOf(int listId) const {
    std::vector<ItemChange> of;
    for (const auto& [list, change] : notices) {
      if (list == listId) of.push_back(change);
    }
    return of;
  }

  std::function<void(Dialog&)> init;
  std::vector<Command> commands;
  std::vector<std::pair<int, ItemChange>> notices;
  std::vector<UINT> messages;
  std::vector<bool> onDialogThread;
  std::vector<UINT> sysCommands;
  int closes = 0;
  bool refuseClose = false;
  bool endOnCommand = true;

 private:
  const std::thread::id m_dialogThread = std::this_thread::get_id();
};

}  // namespace vosk::ui
