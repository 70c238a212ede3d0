// What the Qt backend's dialog tests share: a fixture that runs a template
// on a QtApplication and drives the shown dialog, whose handler is
// commonly a RecordingHandler.
//
// Threading: the GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>

#include "ui/qt/qt_application.h"
#include "ui/qt/testing/qt_test_resources.h"
#include "ui/testing/recording_handler.h"

namespace vosk::ui {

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
