# Build configuration of the module.

set(PHASECURL_VENDOR_URL "https://nuvelant.example" CACHE STRING
    "Vendor web address reported by the factory (at most 255 bytes)")
set(PHASECURL_VENDOR_EMAIL "support@nuvelant.example" CACHE STRING
    "Vendor e-mail address reported by the factory (at most 127 bytes)")

string(LENGTH "${PHASECURL_VENDOR_URL}" _phasecurl_url_len)
if(_phasecurl_url_len GREATER 255)
  message(FATAL_ERROR "PHASECURL_VENDOR_URL is ${_phasecurl_url_len} bytes long; "
                      "the factory record holds at most 255 bytes and its terminator.")
endif()
string(LENGTH "${PHASECURL_VENDOR_EMAIL}" _phasecurl_email_len)
if(_phasecurl_email_len GREATER 127)
  message(FATAL_ERROR "PHASECURL_VENDOR_EMAIL is ${_phasecurl_email_len} bytes long; "
                      "the factory record holds at most 127 bytes and its terminator.")
endif()

# The bundle in the build tree; set here, at the top scope, so that src, tests
# and tools all see it.
set(PHASECURL_BUNDLE_DIR ${CMAKE_BINARY_DIR}/phasecurl.vst3)

# The bundle's folder for the module file, named by the VST 3 bundle format
# after the target's processor and system (never the machine that builds):
# x86_64-linux, aarch64-linux, x86_64-win, arm64-win; on macOS one universal
# file in MacOS, whatever its architectures.
if(APPLE)
  set(PHASECURL_ARCH_FOLDER MacOS)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _phasecurl_processor)
  if(_phasecurl_processor MATCHES "^(x86_64|amd64|x64)$")
    set(_phasecurl_arch x86_64)
  elseif(_phasecurl_processor MATCHES "^(aarch64|arm64)$")
    set(_phasecurl_arch aarch64)
  else()
    message(FATAL_ERROR "No VST 3 bundle folder is known for the processor '${CMAKE_SYSTEM_PROCESSOR}' "
                        "(x86-64 and AArch64 are built)")
  endif()
  if(WIN32)
    if(_phasecurl_arch STREQUAL "aarch64")
      set(PHASECURL_ARCH_FOLDER arm64-win)
    else()
      set(PHASECURL_ARCH_FOLDER x86_64-win)
    endif()
  else()
    set(PHASECURL_ARCH_FOLDER ${_phasecurl_arch}-linux)
  endif()
endif()

# Where cmake --install puts the bundle: see cmake/install.cmake. The first
# configuration takes PHASECURL_INSTALL_DIR from the environment when it is
# set there.
set(PHASECURL_INSTALL_DIR "$ENV{PHASECURL_INSTALL_DIR}" CACHE PATH
    "Folder into which cmake --install puts phasecurl.vst3, overriding the prefix and the per-user VST 3 folder (empty: not overridden)")

if(CMAKE_CROSSCOMPILING)
  set(_phasecurl_host_default OFF)
else()
  set(_phasecurl_host_default ON)
endif()
option(PHASECURL_BUILD_TESTS "Build the test suite" ${_phasecurl_host_default})
option(PHASECURL_BUILD_BENCH "Build the benchmarks" ${_phasecurl_host_default})
option(PHASECURL_BUILD_TOOLS "Build the command-line host tools" ${_phasecurl_host_default})
option(PHASECURL_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(PHASECURL_MODULEINFO_FILE "" CACHE FILEPATH
    "moduleinfo.json to copy into the bundle of a build without the host tool (a cross build), made by a native build of the same sources")
set(PHASECURL_SANITIZE "" CACHE STRING
    "Sanitizers for every target: empty, address,undefined or thread")
