/*
 * Reads a dialog's direct child windows into ChildControl records, prints them, looks them up by
 * id, and checks them against a list of expected controls. ChildControlsOf is the source of every
 * vector the other functions take. FindControl and ControlWindow return the first match in that
 * vector's order. CheckControls relies on FindControl pointing into the same vector, so that it
 * can mark which controls the expectations used and then count every control left over as a fault.
 */
#include "child_controls.h"

#include <cstdio>

#include "process_windows.h"

namespace vosk::wineclient {
namespace {

// TRUE asks for a case-insensitive ordinal compare, so "button" matches "Button".
bool SameClass(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

const char* StateName(bool enabled) { return enabled ? "enabled" : "disabled"; }

}  // namespace

std::vector<ChildControl> ChildControlsOf(HWND dialog) {
  std::vector<ChildControl> controls;
  // GW_CHILD followed by GW_HWNDNEXT walks only the dialog's direct children, so windows nested
  // inside a control are not listed.
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Converts from screen coordinates to the dialog's client coordinates, with the RECT treated
    // as its two corner POINTs.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    controls.push_back(ChildControl{child, GetDlgCtrlID(child), ClassOf(child), TextOf(child), rect,
                                    style, IsWindowEnabled(child) != FALSE,
                                    IsWindowVisible(child) != FALSE});
  }
  return controls;
}

void PrintControls(const std::vector<ChildControl>& controls) {
  for (const ChildControl& control : controls) {
    std::printf("  id %5d  %-18ls \"%ls\"  style 0x%08lx  %s%s  at %ld,%ld size %ldx%ld\n",
                control.id, control.className.c_str(), Escaped(control.text).c_str(),
                static_cast<unsigned long>(control.style), StateName(control.enabled),
                control.visible ? "" : " hidden", control.rect.left, control.rect.top,
                control.rect.right - control.rect.left, control.rect.bottom - control.rect.top);
  }
}

const ChildControl* FindControl(const std::vector<ChildControl>& controls, int id,
                                std::wstring_view text) {
  for (const ChildControl& control : controls) {
    // The first control with this id and an exact, case-sensitive text match is returned.
    if (control.id == id && control.text == text) return &control;
  }
  return nullptr;
}

HWND ControlWindow(const std::vector<ChildControl>& controls, int id) {
  for (const ChildControl& control : controls) {
    // Matches on id alone and returns the first such control, or nullptr when no control has that
    // id.
    if (control.id == id) return control.window;
  }
  return nullptr;
}

int CheckControls(const std::vector<ChildControl>& controls,
                  std::span<const ExpectedControl> expected) {
  int faults = 0;
  std::vector<bool> matched(controls.size(), false);
  for (const ExpectedControl& want : expected) {
    const ChildControl* found = FindControl(controls, want.id, want.text);
    if (found == nullptr) {
      std::printf("FAILED: no control id %d with text \"%ls\"\n", want.id,
                  Escaped(want.text).c_str());
      ++faults;
      continue;
    }
    // FindControl returns a pointer into controls, so subtracting data() gives its index. Two
    // identical expectations therefore both match the same control.
    matched[static_cast<size_t>(found - controls.data())] = true;
    if (!SameClass(found->className, want.className)) {
      std::printf("FAILED: control id %d \"%ls\" is a %ls, not a %ls\n", want.id,
                  Escaped(found->text).c_str(), found->className.c_str(),
                  std::wstring(want.className).c_str());
      ++faults;
    }
    if (!found->visible) {
      std::printf("FAILED: control id %d \"%ls\" is hidden\n", want.id,
                  Escaped(found->text).c_str());
      ++faults;
    }
    if (want.state != Expect::kAnyState && found->enabled != (want.state == Expect::kEnabled)) {
      std::printf("FAILED: control id %d \"%ls\" is %s\n", want.id, Escaped(found->text).c_str(),
                  StateName(found->enabled));
      ++faults;
    }
  }
  // Each control no expectation matched counts as one fault: one missing control plus one extra
  // control gives 2.
  for (size_t i = 0; i < controls.size(); ++i) {
    if (matched[i]) continue;
    std::printf("FAILED: control id %d %ls \"%ls\" is not in the template\n", controls[i].id,
                controls[i].className.c_str(), Escaped(controls[i].text).c_str());
    ++faults;
  }
  return faults;
}

}  // namespace vosk::wineclient
