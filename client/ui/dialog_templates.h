// The client's dialog templates (the main dialog 102, the About box 100 and
// the schedule dialog 131) and its string table, as data that every backend
// of the dialog layer renders; its resource ids are in resource_ids.h.
//
// Threading: immutable data.
#pragma once

#include <string>

#include "client/ui/resource_ids.h"
#include "ui/dialog_template.h"

namespace vosk::client {

extern const ui::DialogTemplate kMainDialogTemplate;
extern const ui::DialogTemplate kAboutDialogTemplate;
extern const ui::DialogTemplate kScheduleDialogTemplate;

// The string table's text with `id`; empty when it has none.
std::wstring LoadResourceString(int id);

}  // namespace vosk::client
