// The controls of a dialog of another process as the driver reads them:
// id, window class, text, state and place, and the check of a dialog's
// controls against the controls its template gives.
//
// Threading: the driver's one thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vosk_platform.h"

namespace vosk::wineclient {

struct ChildControl {
  HWND window;
  int id;
  std::wstring className;
  std::wstring text;
  RECT rect;  // in the dialog's client coordinates
  DWORD style;
  bool enabled;
  bool visible;
};

// What a dialog's template puts in it. An expected state of kAnyState is
// not checked.
enum class Expect { kAnyState, kEnabled, kDisabled };

struct ExpectedControl {
  int id;
  std::wstring_view className;
  std::wstring_view text;
  Expect state = Expect::kAnyState;
};

// The dialog's own controls, in their order, without the windows that
// controls make inside themselves (a list view's header, a combo box's
// edit field).
std::vector<ChildControl> ChildControlsOf(HWND dialog);

// One line a control: id, class, text, style, enabled, place and size.
void PrintControls(const std::vector<ChildControl>& controls);

// The control with this id and text, or nullptr.
const ChildControl* FindControl(const std::vector<ChildControl>& controls, int id,
                                std::wstring_view text);
HWND ControlWindow(const std::vector<ChildControl>& controls, int id);

// Prints a line for every expected control that is missing or differs and
// for every control the template does not have; answers the number of
// such faults.
int CheckControls(const std::vector<ChildControl>& controls,
                  std::span<const ExpectedControl> expected);

}  // namespace vosk::wineclient
