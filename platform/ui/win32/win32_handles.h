// Owners of the user-interface handles the Win32 backend makes: image
// lists and popup menus, each destroyed with its owner.
//
// Threading: a handle belongs to the thread that made it.
#pragma once

#include <memory>
#include <type_traits>

#include "vosk_platform.h"

namespace vosk::ui {

struct ImageListDestroyer {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
using UniqueImageList = std::unique_ptr<std::remove_pointer_t<HIMAGELIST>, ImageListDestroyer>;

struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

}  // namespace vosk::ui
