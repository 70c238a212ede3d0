// The main of the Qt backend's tests: every test runs the real widgets on
// Qt's offscreen platform, so no display is needed, under the one
// QApplication that lives for the whole program, in an English locale so
// texts such as "AM" are known.
//
// Threading: the main thread is the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
