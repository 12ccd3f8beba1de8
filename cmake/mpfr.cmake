# MPFR (with GMP), the reference for the correctly rounded exp and log: used
# only by tests and tools, never by the module. Defines the target
# phasecurl_mpfr.
if(NOT TARGET phasecurl_mpfr)
  find_path(PHASECURL_MPFR_INCLUDE_DIR mpfr.h)
  find_library(PHASECURL_MPFR_LIBRARY mpfr)
  find_library(PHASECURL_GMP_LIBRARY gmp)
  if(NOT PHASECURL_MPFR_INCLUDE_DIR OR NOT PHASECURL_MPFR_LIBRARY OR NOT PHASECURL_GMP_LIBRARY)
    message(FATAL_ERROR "MPFR was not found; install it with: scripts/deps.sh build "
                        "(Debian packages libmpfr-dev and libgmp-dev)")
  endif()
  add_library(phasecurl_mpfr INTERFACE)
  target_include_directories(phasecurl_mpfr INTERFACE ${PHASECURL_MPFR_INCLUDE_DIR})
  target_link_libraries(phasecurl_mpfr INTERFACE ${PHASECURL_MPFR_LIBRARY} ${PHASECURL_GMP_LIBRARY})
endif()
