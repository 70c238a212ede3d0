// The one header through which the project's code reaches Windows names:
// base types, HRESULTs, COM, the registry, the VSS and VDS provider types,
// the Win32 volume, file, text, time and system calls, and the user-interface
// names the dialogs use.
// On Windows it is the toolchain's own headers; on Linux it is the project's
// compat headers, which declare the same names with the same values and
// record layouts and are served by the stand-ins in platform/com,
// platform/registry and platform/win32.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <vss.h>
#include <vsprov.h>
#include <vsadmin.h>
#include <vdslun.h>
#include <vsserror.h>
#include <vsbackup.h>
#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <strsafe.h>
#include <commctrl.h>
#include <shlobj.h>
#include <io.h>
#else
#include "compat/base_types.h"
#include "compat/hresult.h"
#include "compat/com.h"
#include "compat/registry.h"
#include "compat/vds.h"
#include "compat/vss.h"
#include "compat/vss_requestor.h"
#include "compat/win32.h"
#include "compat/user_interface.h"
#endif
