// The Qt backend's folder picker over the Win32 stand-in's host: what it
// lists, browsing down, up and through "Look in", the field that follows
// the browsed folder, "Select" asking the handler until it accepts, the
// ways to cancel, its owner, and its picture.
#include "ui/qt/qt_folder_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <utility>
#include <vector>

#include "base/utf16.h"
#include "client/ui/dialog_templates.h"
#include "client/ui/select_folder_dialog.h"
#include "ui/qt/qt_application.h"
#include "ui/qt/qt_widget_access.h"
#include "ui/qt/testing/qt_test_resources.h"
#include "win32/testing/host_fixture.h"

namespace vosk::ui {
namespace {

using Names = std::vector<std::wstring>;

// Records each "Select" and answers with the next of `answers` (true once
// they run out).
class RecordingHandler final : public FolderPickerHandler {
 public:
  // The defaulted `==` lets the tests compare whole vectors of recorded calls in one expectation.
  struct Call {
    std::wstring folderText;
    std::wstring currentFolder;
    bool operator==(const Call&) const = default;
  };

  // Each call is recorded first, then answered with the front of `answers`, which is removed. With
  // none left, every later Select is accepted.
  bool OnSelect(const std::wstring& folderText, const std::wstring& currentFolder) override {
    calls.push_back({folderText, currentFolder});
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }

  std::vector<bool> answers;
  std::vector<Call> calls;
};

// Every widget of the picker the tests drive or inspect, looked up once per shown picker.
struct Parts {
  QComboBox* lookIn;
  QToolButton* up;
  QListWidget* list;
  QLineEdit* field;
  QLabel* fieldLabel;
  QPushButton* select;
  QPushButton* cancel;
};

template <typename Widget>
Widget* Part(QWidget& picker, FolderPickerPart part) {
  // `qobject_cast` yields null for a missing part or one of another type. EXPECT rather than
  // ASSERT lets the other parts still be looked up, with the part's object name in the failure.
  auto* widget = qobject_cast<Widget*>(FolderPickerWidget(picker, part));
  EXPECT_NE(widget, nullptr) << FolderPickerObjectName(part).toStdString();
  return widget;
}

Parts PartsOf(QWidget& picker) {
  return {Part<QComboBox>(picker, FolderPickerPart::kLookIn),
          Part<QToolButton>(picker, FolderPickerPart::kUp),
          Part<QListWidget>(picker, FolderPickerPart::kFolderList),
          Part<QLineEdit>(picker, FolderPickerPart::kFolderName),
          Part<QLabel>(picker, FolderPickerPart::kFolderNameLabel),
          Part<QPushButton>(picker, FolderPickerPart::kSelect),
          Part<QPushButton>(picker, FolderPickerPart::kCancel)};
}

// Row texts in the order the list shows them, so expectations also check the sort order.
Names Listed(const QListWidget& list) {
  Names names;
  for (int row = 0; row < list.count(); ++row)
    names.push_back(list.item(row)->text().toStdWString());
  return names;
}

QListWidgetItem* Row(QListWidget& list, const std::wstring& name) {
  // Only an exact text match counts. Null when the row is absent, which the callers assert
  // against.
  const auto found = list.findItems(QString::fromStdWString(name), Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

void DoubleClick(Parts& parts, const std::wstring& name) {
  QListWidgetItem* row = Row(*parts.list, name);
  ASSERT_NE(row, nullptr) << ToUtf8(name);
  // A widget's double click event alone: the press and release before it
  // are the test's to send, as the view acts only on the row pressed.
  const QPoint centre = parts.list->visualItemRect(row).center();
  QTest::mouseClick(parts.list->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(parts.list->viewport(), Qt::LeftButton, {}, centre);
}

void PressEnterOn(Parts& parts, const std::wstring& name) {
  QListWidgetItem* row = Row(*parts.list, name);
  ASSERT_NE(row, nullptr) << ToUtf8(name);
  // Return acts on the current row, so it is set before the key is sent.
  parts.list->setCurrentItem(row);
  QTest::keyClick(parts.list, Qt::Key_Return);
}

std::string ScreenshotPath(const char* name) {
  return std::string(VOSK_SCREENSHOT_DIR) + "/" + name + ".png";
}

// A host whose C: holds a few folders and files, one of them with
// folders of its own, and whose third disk is D:.
class QtFolderPickerTest : public win32::HostFixture {
 protected:
  // `create_directories` also makes "old" for "old/inner". The two text files exist to show that
  // files are never listed.
  void SetUp() override {
    HostFixture::SetUp();
    for (const char* folder : {"old/inner", "old/Archive", "Beta", "alpha", "Users"}) {
      std::filesystem::create_directories(Data(0) / folder);
    }
    WriteText(Data(0) / "zeta.txt", "a file");
    WriteText(Data(0) / "old" / "notes.txt", "a file");
    // The third disk gets D:, which the SystemDrive case and "Look in" rely on.
    win32::MountVolume(Volume(2), L"D:");
    std::filesystem::create_directories(Data(2) / "exports");
  }

  // Runs the picker and calls `drive` once it is shown; a picker `drive`
  // leaves open is cancelled, so a failed step cannot hang the test.
  int Run(FolderPickerHandler& handler, const std::function<void(QWidget&, Parts&)>& drive) {
    // `drive` is captured by reference. That holds because RunFolderPicker calls the hook and
    // returns before `Run` returns.
    application.SetFolderPickerShownHook([&drive](QWidget& picker) {
      Parts parts = PartsOf(picker);
      drive(picker, parts);
      // The check is against visibility, since `drive` may already have ended the picker by Select
      // or Cancel.
      if (picker.isVisible()) static_cast<QDialog&>(picker).reject();
    });
    return application.RunFolderPicker(L"Select folder", handler);
  }

  // The field, the current "Look in" entry and the list must all agree on the browsed folder.
  static void ExpectBrowsing(const Parts& parts, const std::wstring& folder, const Names& folders) {
    EXPECT_EQ(parts.field->text().toStdWString(), folder);
    EXPECT_EQ(parts.lookIn->currentData().toString().toStdWString(), folder);
    EXPECT_EQ(Listed(*parts.list), folders);
  }

  TestResources resources;
  // `resources` is declared first, so it is constructed before `application` uses its lookup, and
  // destroyed after it.
  QtApplication application{L"Lumarra M3100 VSS Client", resources.Lookup()};
};

TEST_F(QtFolderPickerTest, StartsAtTheSystemDriveShowingItsFoldersOnly) {
  const struct {
    const wchar_t* systemDrive;
    const wchar_t* start;
    Names folders;
  } cases[] = {
      {L"C:", L"C:\\", {L"alpha", L"Beta", L"mnt", L"old", L"Users"}},
      {L"D:", L"D:\\", {L"exports"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.start));
    // The start folder follows SystemDrive: its root, with Up disabled because there is no parent.
    win32::SetEnvironmentVariable(L"SystemDrive", c.systemDrive);
    RecordingHandler handler;
    const int result = Run(handler, [&](QWidget& picker, Parts& parts) {
      EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select folder"));
      EXPECT_EQ(parts.fieldLabel->text().toStdString(), "Folder name");
      EXPECT_EQ(parts.fieldLabel->buddy(), parts.field);
      EXPECT_EQ(parts.select->text().toStdString(), "Select");
      ExpectBrowsing(parts, c.start, c.folders);
      EXPECT_EQ(parts.lookIn->currentText().toStdWString(), c.start);
      EXPECT_FALSE(parts.up->isEnabled());
      EXPECT_TRUE(parts.select->isDefault());
      EXPECT_LT(parts.select->x(), parts.cancel->x());
    });
    EXPECT_EQ(result, IDCANCEL);
  }
}

// All steps run in one picker, each starting where the one before left off. After each step the
// field and list must match, and the picker must still be open, since browsing never ends it.
TEST_F(QtFolderPickerTest, BrowsesDownUpAndThroughLookInWithTheFieldFollowing) {
  struct Step {
    const char* name;
    std::function<void(Parts&)> act;
    const wchar_t* folder;
    Names folders;
  };
  const Step steps[] = {
      {"double click",
       [](Parts& p) { DoubleClick(p, L"old"); },
       L"C:\\old",
       {L"Archive", L"inner"}},
      {"Enter on a row", [](Parts& p) { PressEnterOn(p, L"inner"); }, L"C:\\old\\inner", {}},
      {"look in's entry above",
       [](Parts& p) { QTest::keyClick(p.lookIn, Qt::Key_Up); },
       L"C:\\old",
       {L"Archive", L"inner"}},
      {"up to the root",
       [](Parts& p) { p.up->click(); },
       L"C:\\",
       {L"alpha", L"Beta", L"mnt", L"old", L"Users"}},
      {"a folder gone since it was listed",
       [this](Parts& p) {
         std::filesystem::remove_all(Data(0) / "Beta");
         DoubleClick(p, L"Beta");
       },
       L"C:\\",
       {L"alpha", L"mnt", L"old", L"Users"}},
      {"a typed path is not browsed",
       [](Parts& p) { QTest::keyClicks(p.field, QStringLiteral("old")); },
       L"C:\\old",
       {L"alpha", L"mnt", L"old", L"Users"}},
      {"another volume at a folder",
       [](Parts& p) { DoubleClick(p, L"mnt"); },
       L"C:\\mnt",
       {L"data"}},
      {"into it", [](Parts& p) { DoubleClick(p, L"data"); }, L"C:\\mnt\\data", {}},
      {"look in's last drive",
       [](Parts& p) { QTest::keyClick(p.lookIn, Qt::Key_End); },
       L"D:\\",
       {L"exports"}},
  };
  RecordingHandler handler;
  const int result = Run(handler, [&](QWidget& picker, Parts& parts) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.act(parts);
      EXPECT_EQ(parts.field->text().toStdWString(), step.folder);
      EXPECT_EQ(Listed(*parts.list), step.folders);
      EXPECT_TRUE(picker.isVisible());
    }
    // Key_End picked the last "Look in" entry, a drive root, so Up is disabled again.
    EXPECT_EQ(parts.lookIn->currentData().toString().toStdWString(), L"D:\\");
    EXPECT_FALSE(parts.up->isEnabled());
  });
  EXPECT_EQ(result, IDCANCEL);
  // None of the steps went through Select, so the handler was never asked.
  EXPECT_EQ(handler.calls, std::vector<RecordingHandler::Call>());
}

TEST_F(QtFolderPickerTest, SelectAsksTheHandlerUntilItAccepts) {
  RecordingHandler handler;
  // The first Select is refused. The second finds the answers exhausted and is accepted.
  handler.answers = {false};
  const int result = Run(handler, [&](QWidget& picker, Parts& parts) {
    DoubleClick(parts, L"old");
    parts.select->click();
    EXPECT_TRUE(picker.isVisible());
    parts.field->clear();
    QTest::keyClicks(parts.field, QStringLiteral("D:\\new"));
    // Return in the field acts as the default Select button.
    QTest::keyClick(parts.field, Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
  });
  EXPECT_EQ(result, IDOK);
  // Typing only changed the field. The browsed folder, passed as currentFolder, is still C:\old in
  // both calls.
  EXPECT_EQ(handler.calls, (std::vector<RecordingHandler::Call>{{L"C:\\old", L"C:\\old"},
                                                                {L"D:\\new", L"C:\\old"}}));
}

TEST_F(QtFolderPickerTest, CancelEscapeAndCloseNeverAskTheHandler) {
  const struct {
    const char* name;
    std::function<void(QWidget&, Parts&)> end;
  } cases[] = {
      {"Cancel", [](QWidget&, Parts& p) { p.cancel->click(); }},
      {"Escape", [](QWidget&, Parts& p) { QTest::keyClick(p.list, Qt::Key_Escape); }},
      {"close button", [](QWidget& picker, Parts&) { picker.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHandler handler;
    // This is read right after the action, before `Run`'s fallback reject could hide the picker,
    // so it proves the action itself closed it.
    bool endedThen = false;
    const int result = Run(handler, [&](QWidget& picker, Parts& parts) {
      c.end(picker, parts);
      endedThen = !picker.isVisible();
    });
    EXPECT_TRUE(endedThen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(handler.calls.empty());
  }
}

TEST_F(QtFolderPickerTest, OwnedByTheMainDialogAndModalToIt) {
  class MainHandler final : public DialogHandler {
   public:
    bool OnInitDialog(Dialog&) override { return true; }
  } mainHandler;
  RecordingHandler handler;
  int pickerResult = 0;
  // The picker runs from inside the shown main dialog, so the main window is the owner it should
  // get.
  application.SetDialogShownHook([&](const DialogTemplate&, Dialog& dialog, QWidget& window) {
    pickerResult = Run(handler, [&](QWidget& picker, Parts& parts) {
      EXPECT_EQ(picker.parentWidget(), &window);
      EXPECT_TRUE(picker.isModal());
      EXPECT_EQ(QApplication::activeModalWidget(), &picker);
      // Sizes are allowed a 60-pixel margin either way, since font metrics vary.
      EXPECT_NEAR(picker.width(), 420, 60);
      EXPECT_NEAR(picker.height(), 300, 60);
      DoubleClick(parts, L"old");
      EXPECT_TRUE(SaveScreenshot(picker, ScreenshotPath("folder-picker")));
      // With no answers queued, Select is accepted, so the picker returns IDOK before the main
      // dialog is ended.
      parts.select->click();
    });
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(application.RunModal(client::kMainDialogTemplate, mainHandler), IDOK);
  EXPECT_EQ(pickerResult, IDOK);
}

// The client's own "Select" logic behind the picker: a typed folder that
// is missing is made once the operator agrees.
TEST_F(QtFolderPickerTest, TheClientsSelectMakesATypedMissingFolder) {
  client::CSelectFolderDialog selectFolder(application, L"Select folder");
  QTimer answer;
  // The timer repeats with zero delay until a message box is the active modal widget. Then it
  // stops and answers Yes.
  QObject::connect(&answer, &QTimer::timeout, &answer, [&answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    answer.stop();
    box->button(QMessageBox::Yes)->click();
  });
  const int result = Run(selectFolder, [&](QWidget&, Parts& parts) {
    parts.field->setText(QStringLiteral("C:\\old\\made\\here"));
    // It is started just before Select, so it polls from the event loop that runs while the box is
    // open.
    answer.start(0);
    parts.select->click();
  });
  EXPECT_EQ(result, IDOK);
  // The chosen path comes back with a trailing backslash. The folders were made under C:'s data
  // directory.
  EXPECT_EQ(client::CSelectFolderDialog::GetSelectedPath(), L"C:\\old\\made\\here\\");
  EXPECT_TRUE(std::filesystem::is_directory(Data(0) / "old" / "made" / "here"));
}

}  // namespace
}  // namespace vosk::ui
