/*
 * Checks that QtDateTimeFormat turns each time-picker picture string into a Qt date-time format,
 * and that Qt then renders two times of one day as the picture would. The table covers 12- and
 * 24-hour fields, the one- and two-letter AM/PM markers, date fields, quoted literals, doubled
 * quotes, bare words and a quote left open.
 */
#include "ui/qt/time_picker_format.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

namespace vosk::ui {
namespace {

struct FormatCase {
  const wchar_t* pictures;
  const char* qtFormat;
  const char* shownAtMidnight;  // 2024-03-05 00:07:09
  const char* shownAfterNoon;   // 2024-03-05 13:07:09
};

TEST(QtDateTimeFormat, ShowsWhatThePickerWouldShow) {
  const FormatCase cases[] = {
      {L" hh : mm  tt", " hh : mm  AP", " 12 : 07  AM", " 01 : 07  PM"},
      {L"h:mm:ss tt", "h:mm:ss AP", "12:07:09 AM", "1:07:09 PM"},
      {L"HH:mm", "HH:mm", "00:07", "13:07"},
      {L"H:m:s", "H:m:s", "0:7:9", "13:7:9"},
      {L"h:mm t", "h:mm AP", "12:07 AM", "1:07 PM"},
      {L"M/d/yyyy", "M/d/yyyy", "3/5/2024", "3/5/2024"},
      {L"dd MMM yy", "dd MMM yy", "05 Mar 24", "05 Mar 24"},
      {L"'at' HH'h'", "'at 'HH'h'", "at 00h", "at 13h"},
      {L"HH 'o''clock'", "HH' o''clock'", "00 o'clock", "13 o'clock"},
      {L"HH''mm", "HH''mm", "00'07", "13'07"},
      {L"HH'h'''mm", "HH'h'''mm", "00h'07", "13h'07"},
      {L"HH zone", "HH' zone'", "00 zone", "13 zone"},
      {L"HH'", "HH", "00", "13"},
  };
  const QDate date(2024, 3, 5);
  // A fixed US English locale keeps month names and the AM/PM markers the same on every machine
  // running the test.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const FormatCase& row : cases) {
    // Labels any failing expectation with the picture under test.
    SCOPED_TRACE(QString::fromWCharArray(row.pictures).toStdString());
    const QString format = QtDateTimeFormat(row.pictures);
    EXPECT_EQ(format.toStdString(), row.qtFormat);
    EXPECT_EQ(english.toString(QDateTime(date, QTime(0, 7, 9)), format).toStdString(),
              row.shownAtMidnight);
    EXPECT_EQ(english.toString(QDateTime(date, QTime(13, 7, 9)), format).toStdString(),
              row.shownAfterNoon);
  }
}

}  // namespace
}  // namespace vosk::ui
