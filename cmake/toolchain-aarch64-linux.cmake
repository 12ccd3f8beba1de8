# Cross build for AArch64 Linux with Debian's g++-aarch64-linux-gnu. The
# libraries of the host tool (libsndfile and its codecs) are Debian's arm64
# packages, installed beside this machine's own through multiarch into
# /usr/lib/aarch64-linux-gnu (scripts/deps.sh aarch64). Use:
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux.cmake
# (scripts/build-aarch64.sh does this and adds the bundle's moduleinfo.json)
# The test suite runs under qemu's user-mode emulator, given as
# -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64 (scripts/ci/aarch64.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PHASECURL_AARCH64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PHASECURL_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PHASECURL_AARCH64_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${PHASECURL_AARCH64_TRIPLE})

# Programs are this machine's; libraries and headers the arm64 ones: the
# cross compiler's own folder and the multiarch folders under /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${PHASECURL_AARCH64_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config reads the arm64 packages' files only (and the
# architecture-independent ones), never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PHASECURL_AARCH64_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
