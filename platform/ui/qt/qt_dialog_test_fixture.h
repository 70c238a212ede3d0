// What the Qt backend's dialog tests share: a handler that records what
// the backend tells it, a fixture that runs a template on a QtApplication
// and drives the shown dialog.
//
// Threading: the GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/qt/qt_application.h"
#include "ui/qt/qt_test_resources.h"

namespace vosk::ui {

// Records what the backend tells it; ends as the default handler does
// unless told to refuse closing.
class RecordingHandler : public DialogHandler {
 public:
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
  void OnClose() override {
    ++closes;
    if (!refuseClose) DialogHandler::OnClose();
  }
  void OnSysCommand(UINT commandId) override { sysCommands.push_back(commandId); }

  std::function<void(Dialog&)> init;
  std::vector<Command> commands;
  std::vector<UINT> sysCommands;
  int closes = 0;
  bool refuseClose = false;
  bool endOnCommand = true;
};

class QtDialogTest : public testing::Test {
 protected:
  // Runs `dialogTemplate` and calls `drive` once it is shown; the dialog's
  // result.
  int Run(const DialogTemplate& dialogTemplate, DialogHandler& handler,
          std::function<void(Dialog&, QWidget&)> drive) {
    application.SetDialogShownHook(
        [&](const DialogTemplate&, Dialog& dialog, QWidget& window) { drive(dialog, window); });
    return application.RunModal(dialogTemplate, handler);
  }

  TestResources resources;
  QtApplication application{L"Lumarra M3100 VSS Client", resources.Lookup()};
};

}  // namespace vosk::ui
