# Shared part of the mingw-w64 cross toolchains: the posix thread model, and
# static runtime so the binaries need no libwinpthread-1.dll or libstdc++ DLL.
set(CMAKE_C_COMPILER ${VOSK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOSK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VOSK_MINGW_PREFIX}-windres)
set(VOSK_WIDL ${VOSK_MINGW_PREFIX}-widl)
set(CMAKE_FIND_ROOT_PATH /usr/${VOSK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
