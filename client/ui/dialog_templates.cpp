/*
 * Expands the shared template rows into the dialog layer's templates for the main, About and
 * schedule dialogs, plus their one string. Each row becomes one ControlTemplate in tab order.
 * Combo boxes get their entries from InitialItems, because the rows carry no list items.
 */
#include "client/ui/dialog_templates.h"

#include <array>

#include "client/ui/dialog_template_rows.h"

// The rows read as the dialog layer's templates.
#define VVSS_DIALOG_TEMPLATE(id, caption, x, y, cx, cy, style, exStyle) \
  id, L"" caption, {x, y, cx, cy}, L"" VVSS_DIALOG_FONT_FACE, VVSS_DIALOG_FONT_SIZE, style, exStyle
// kind is pasted onto k, so PushButton becomes ControlKind::kPushButton; L"" widens the row's
// narrow text literal.
#define VVSS_CONTROL_TEMPLATE(kind, id, text, x, y, cx, cy, style) \
  ControlTemplate{id, ControlKind::k##kind, L"" text, {x, y, cx, cy}, style, 0, InitialItems(id)},
// Icons have no text and no items and carry the icon's resource id as their last member.
#define VVSS_ICON_TEMPLATE(id, iconId, x, y, cx, cy, style) \
  ControlTemplate{id, ControlKind::kIcon, L"", {x, y, cx, cy}, style, 0, {}, iconId},

namespace vosk::client {
namespace {

using ui::ControlKind;
using ui::ControlTemplate;
using ui::IDC_STATIC;

// Under the combo's CBS_SORT this order is also the sorted order.
constexpr std::array<std::wstring_view, 2> kScheduleKinds = {L"Daily", L"Weekly"};

// A dialog resource holds no list entries: the dialog layer fills a combo
// box with these when its dialog starts.
constexpr std::span<const std::wstring_view> InitialItems(int id) {
  // Every other control gets an empty span and starts with no entries.
  if (id == IDC_SCHEDULE_KIND) return kScheduleKinds;
  return {};
}

constexpr std::array kMainControls = {
    VVSS_MAIN_CONTROLS(VVSS_CONTROL_TEMPLATE, VVSS_ICON_TEMPLATE)};
constexpr std::array kAboutControls = {
    VVSS_ABOUT_CONTROLS(VVSS_CONTROL_TEMPLATE, VVSS_ICON_TEMPLATE)};
constexpr std::array kScheduleControls = {
    VVSS_SCHEDULE_CONTROLS(VVSS_CONTROL_TEMPLATE, VVSS_ICON_TEMPLATE)};

}  // namespace

// The DIALOG row expands to the template's leading members, with the control array after them.
const ui::DialogTemplate kMainDialogTemplate = {VVSS_MAIN_DIALOG(VVSS_DIALOG_TEMPLATE),
                                                kMainControls};
const ui::DialogTemplate kAboutDialogTemplate = {VVSS_ABOUT_DIALOG(VVSS_DIALOG_TEMPLATE),
                                                 kAboutControls};
const ui::DialogTemplate kScheduleDialogTemplate = {VVSS_SCHEDULE_DIALOG(VVSS_DIALOG_TEMPLATE),
                                                    kScheduleControls};

std::wstring LoadResourceString(int id) {
  // Only IDS_ABOUTBOX has text; the & marks its menu item's access key.
  return id == IDS_ABOUTBOX ? L"&About Lumarra M3100 VSS Client" : std::wstring();
}

}  // namespace vosk::client
