# Flags shared by every target. The filter's output is fixed to the bit, so
# floating-point contraction is off everywhere and fast-math never appears;
# x86-64 arithmetic stays on SSE.

add_compile_options(-ffp-contract=off -Wall -Wextra -Werror)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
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
