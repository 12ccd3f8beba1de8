# Cross build for x86-64 Windows with Debian's mingw-w64 (the posix thread
# model; the win32 one lacks std::thread). Use:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# (scripts/build-windows.sh does this and adds the bundle's moduleinfo.json)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PHASECURL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PHASECURL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PHASECURL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PHASECURL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PHASECURL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
