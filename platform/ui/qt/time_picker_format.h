// The time picker's display format: the date-time picker's format pictures
// (h hh H HH m mm s ss t tt, d.. M.. y.., quoted text) translated into a
// QDateTimeEdit display format that shows the same fields.
//
// Qt has no 12-hour picture without an AM/PM marker and no one-letter
// marker: "h"/"hh" give a 12-hour clock only because a "t" picture turns on
// Qt's "AP", and "t" shows the full marker as "tt" does.
//
// Threading: a pure function.
#pragma once

#include <QString>
#include <string_view>

namespace vosk::ui {

QString QtDateTimeFormat(std::wstring_view pictures);

}  // namespace vosk::ui
