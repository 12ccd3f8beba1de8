# Flags shared by every target. The filter's output is fixed to the bit, so
# floating-point contraction is off everywhere and fast-math never appears:
# GCC contracts a * b + c into one fused multiply-add by default on AArch64
# (and clang on every processor that has one), even between NEON
# intrinsics, so -ffp-contract=off must reach every target, the module's,
# the tests' and the tools' alike. x86-64 arithmetic stays on SSE.
#
# PHASECURL_TARGET_X86_64: every file is compiled for x86-64 only (not so in
# a macOS universal build, whose arm64 half refuses x86 flags).
add_compile_options(-ffp-contract=off -Wall -Wextra -Werror)
set(PHASECURL_TARGET_X86_64 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  if(NOT APPLE OR CMAKE_OSX_ARCHITECTURES STREQUAL "" OR CMAKE_OSX_ARCHITECTURES STREQUAL "x86_64")
    set(PHASECURL_TARGET_X86_64 ON)
  endif()
endif()
if(PHASECURL_TARGET_X86_64)
  add_compile_options(-mfpmath=sse -msse2)
endif()

foreach(_flags_var CMAKE_CXX_FLAGS CMAKE_C_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO)
  if("${${_flags_var}}" MATCHES "fast-math|Ofast")
    message(FATAL_ERROR "${_flags_var} asks for fast-math, which breaks the bit-exact filter output")
  endif()
endforeach()

if(PHASECURL_SANITIZE)
  add_compile_options(-fsanitize=${PHASECURL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PHASECURL_SANITIZE})
endif()

# Flags for the module's own code (not for tests): no exceptions, no RTTI,
# nothing visible unless exported.
set(PHASECURL_MODULE_CXX_FLAGS -fno-exceptions -fno-rtti -fvisibility=hidden -fvisibility-inlines-hidden)
