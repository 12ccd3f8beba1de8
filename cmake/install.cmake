# Where cmake --install puts phasecurl.vst3, decided when the install runs:
#
#   1. PHASECURL_INSTALL_DIR from the environment of the install, or else the
#      cache variable of that name, when either is set: that folder.
#   2. An install prefix, given to cmake --install --prefix or configured as
#      CMAKE_INSTALL_PREFIX: PREFIX/lib/vst3, the system folder that Linux
#      hosts scan (so DESTDIR packaging works).
#   3. Neither: the per-user VST 3 folder of the user who installs
#      (~/.vst3 on Linux, ~/Library/Audio/Plug-Ins/VST3 on macOS,
#      %CommonProgramFiles%\VST3 on Windows).
#
# With the host tools built, phasecurl-host goes into PREFIX/bin, or for the
# per-user install (no prefix) into ~/.local/bin, the per-user folder of
# programs; an override of the bundle's folder does not move it. The install
# says where it went, and when that folder is not on PATH, how to add it. Its
# manual page docs/phasecurl-host.1 goes beside it, into PREFIX/share/man/man1
# or ~/.local/share/man/man1, where man finds it for a program on PATH in
# PREFIX/bin or ~/.local/bin.
#
# A prefix nobody asked for is kept empty, so that the install can tell rule 2
# from rule 3 (cmake --install reads the configured prefix when it is given
# none of its own).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "" CACHE PATH
      "Install prefix: phasecurl.vst3 goes into PREFIX/lib/vst3; empty puts it into the per-user VST 3 folder" FORCE)
endif()

if(WIN32)
  set(_phasecurl_user_root_var CommonProgramFiles)
  set(_phasecurl_user_subdir VST3)
elseif(APPLE)
  set(_phasecurl_user_root_var HOME)
  set(_phasecurl_user_subdir Library/Audio/Plug-Ins/VST3)
else()
  set(_phasecurl_user_root_var HOME)
  set(_phasecurl_user_subdir .vst3)
endif()

install(CODE "
  set(_phasecurl_configured_dir [==[${PHASECURL_INSTALL_DIR}]==])
  if(NOT \"\$ENV{PHASECURL_INSTALL_DIR}\" STREQUAL \"\")
    file(TO_CMAKE_PATH \"\$ENV{PHASECURL_INSTALL_DIR}\" _phasecurl_dest)
  elseif(NOT _phasecurl_configured_dir STREQUAL \"\")
    file(TO_CMAKE_PATH \"\${_phasecurl_configured_dir}\" _phasecurl_dest)
  elseif(NOT \"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"\")
    set(_phasecurl_dest \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
  elseif(NOT \"\$ENV{${_phasecurl_user_root_var}}\" STREQUAL \"\")
    file(TO_CMAKE_PATH \"\$ENV{${_phasecurl_user_root_var}}/${_phasecurl_user_subdir}\" _phasecurl_dest)
  else()
    message(FATAL_ERROR \"${_phasecurl_user_root_var} is not set, so the per-user VST 3 folder is unknown: \"
                        \"give a folder with --prefix or PHASECURL_INSTALL_DIR.\")
  endif()
  if(NOT IS_ABSOLUTE \"\${_phasecurl_dest}\")
    message(FATAL_ERROR \"PHASECURL_INSTALL_DIR must be an absolute folder, not '\${_phasecurl_dest}'.\")
  endif()
  if(NOT EXISTS \"$<TARGET_FILE:phasecurl>\")
    message(FATAL_ERROR \"${PHASECURL_BUNDLE_DIR} has not been built yet: run cmake --build first.\")
  endif()
  file(INSTALL DESTINATION \"\${_phasecurl_dest}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
       FILES \"${PHASECURL_BUNDLE_DIR}\")
  message(STATUS \"phasecurl.vst3 is in \$ENV{DESTDIR}\${_phasecurl_dest}\")
")

if(PHASECURL_BUILD_TOOLS AND NOT WIN32)
  install(CODE "
    if(NOT \"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"\")
      set(_phasecurl_bin \"\${CMAKE_INSTALL_PREFIX}/bin\")
      set(_phasecurl_man \"\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
    elseif(NOT \"\$ENV{HOME}\" STREQUAL \"\")
      file(TO_CMAKE_PATH \"\$ENV{HOME}/.local/bin\" _phasecurl_bin)
      file(TO_CMAKE_PATH \"\$ENV{HOME}/.local/share/man/man1\" _phasecurl_man)
    else()
      message(FATAL_ERROR \"HOME is not set, so ~/.local/bin is unknown: give a folder with --prefix.\")
    endif()
    if(NOT EXISTS \"$<TARGET_FILE:phasecurl-host>\")
      message(FATAL_ERROR \"phasecurl-host has not been built yet: run cmake --build first.\")
    endif()
    file(INSTALL DESTINATION \"\${_phasecurl_bin}\" TYPE PROGRAM FILES \"$<TARGET_FILE:phasecurl-host>\")
    message(STATUS \"phasecurl-host is in \$ENV{DESTDIR}\${_phasecurl_bin}\")
    file(INSTALL DESTINATION \"\${_phasecurl_man}\" TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/docs/phasecurl-host.1\")
    message(STATUS \"its manual page is in \$ENV{DESTDIR}\${_phasecurl_man} (man phasecurl-host)\")
    string(REPLACE \":\" \";\" _phasecurl_path \"\$ENV{PATH}\")
    list(FIND _phasecurl_path \"\${_phasecurl_bin}\" _phasecurl_on_path)
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND _phasecurl_on_path EQUAL -1)
      message(STATUS \"\${_phasecurl_bin} is not on your PATH; to run phasecurl-host by its name, add it: \"
                     \"export PATH=\\\"\${_phasecurl_bin}:\\$PATH\\\" (in ~/.profile for every login)\")
    endif()
  ")
endif()
