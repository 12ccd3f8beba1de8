# Installs BUILD_DIR with cmake --install under DESTDIR=WORK_DIR/<case> and
# checks the tree each time: phasecurl.vst3 in the expected folder, holding
# exactly the module and moduleinfo.json, each equal to the built file, and
# the host tool HOST_TOOL in the expected bin folder with its manual page
# MAN_PAGE in BIN/../share/man/man1, where man finds it for the tool on PATH
# (checked with man -w when man is installed). Where the bundle lies
# in one of the places the tool searches, the installed tool is run and must
# find the installed bundle, and say where it found it.
#
# Last, an install over a bundle that already holds the module of the other
# Linux processor (x86-64 or AArch64) must keep that module beside its own.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_TOOL=... -DMAN_PAGE=... -DARCH_FOLDER=x86_64-linux
#         [-DCONFIGURED_INSTALL_DIR=...] [-DCONFIGURED_PREFIX=...] -P check_install.cmake
set(_bundle ${BUILD_DIR}/phasecurl.vst3)
set(_expected_files
  Contents/Resources/moduleinfo.json
  Contents/${ARCH_FOLDER}/phasecurl.so)
file(REMOVE_RECURSE ${WORK_DIR})
find_program(_man man)

# expect_installed(CASE BUILT INSTALLED SAID OUTPUT): INSTALLED is a copy of
# BUILT, and the install's OUTPUT says where it went (matches SAID).
function(expect_installed name built installed said output)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${built} ${installed} RESULT_VARIABLE _same)
  if(NOT _same EQUAL 0)
    message(FATAL_ERROR "${name}: no ${installed} equal to the built ${built}")
  endif()
  if(NOT output MATCHES "${said}")
    message(FATAL_ERROR "${name}: the install does not say where ${installed} went:\n${output}")
  endif()
endfunction()

# install_case(CASE DEST_UNDER_DESTDIR BIN_UNDER_DESTDIR [ENV var=value...]
#              [ARGS args...] [FOUND_AS label] [RUN_HOME home]): one install;
# DEST_UNDER_DESTDIR is where phasecurl.vst3 must appear below DESTDIR,
# BIN_UNDER_DESTDIR where phasecurl-host must. With FOUND_AS, the installed
# tool, run with HOME=DESTDIR/RUN_HOME and no VST3_PATH, must load that
# bundle and label it so.
function(install_case name want bin)
  cmake_parse_arguments(ARG "" "FOUND_AS;RUN_HOME" "ENV;ARGS" ${ARGN})
  set(_destdir ${WORK_DIR}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=PHASECURL_INSTALL_DIR DESTDIR=${_destdir} ${ARG_ENV}
            ${CMAKE_COMMAND} --install ${BUILD_DIR} ${ARG_ARGS}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${name}: cmake --install failed (${_rc}):\n${_out}${_err}")
  endif()
  set(_installed ${_destdir}${want}/phasecurl.vst3)
  if(NOT IS_DIRECTORY ${_installed})
    file(GLOB_RECURSE _found RELATIVE ${_destdir} ${_destdir}/*)
    message(FATAL_ERROR "${name}: no ${_installed}; installed: ${_found}")
  endif()
  file(GLOB_RECURSE _files RELATIVE ${_installed} ${_installed}/*)
  list(SORT _files)
  if(NOT _files STREQUAL _expected_files)
    message(FATAL_ERROR "${name}: ${_installed} holds ${_files}, expected ${_expected_files}")
  endif()
  foreach(_f ${_files})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${_bundle}/${_f} ${_installed}/${_f}
                    RESULT_VARIABLE _same)
    if(NOT _same EQUAL 0)
      message(FATAL_ERROR "${name}: ${_installed}/${_f} differs from the built ${_f}")
    endif()
  endforeach()
  if(NOT _out MATCHES "phasecurl.vst3 is in ${_destdir}${want}")
    message(FATAL_ERROR "${name}: the install does not say where the bundle went:\n${_out}")
  endif()
  set(_tool ${_destdir}${bin}/phasecurl-host)
  expect_installed(${name} ${HOST_TOOL} ${_tool} "phasecurl-host is in ${_destdir}${bin}" "${_out}")
  get_filename_component(_man_dir ${_destdir}${bin} DIRECTORY)
  set(_man_dir ${_man_dir}/share/man/man1)
  expect_installed(${name} ${MAN_PAGE} ${_man_dir}/phasecurl-host.1 "manual page is in ${_man_dir}" "${_out}")
  # man finds the page of a program on PATH in BIN/../share/man.
  if(_man)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=MANPATH HOME=${_destdir}${ARG_RUN_HOME}
              PATH=${_destdir}${bin}:/usr/bin:/bin ${_man} -w phasecurl-host
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _where ERROR_VARIABLE _err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0 OR NOT _where STREQUAL "${_man_dir}/phasecurl-host.1")
      message(FATAL_ERROR "${name}: man -w phasecurl-host with ${_destdir}${bin} on PATH gives "
                          "'${_where}' (exit ${_rc}), not ${_man_dir}/phasecurl-host.1:\n${_err}")
    endif()
  endif()
  if(ARG_FOUND_AS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=VST3_PATH HOME=${_destdir}${ARG_RUN_HOME}
              ${_tool} measure --cutoff 5000 --q 1
      RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT _out MATCHES "^bundle ${_installed} \\(${ARG_FOUND_AS}\\)")
      message(FATAL_ERROR "${name}: the installed tool did not load ${_installed} (${ARG_FOUND_AS}), "
                          "exit ${_rc}:\n${_out}${_err}")
    endif()
  endif()
  message(STATUS "${name}: ${want}/phasecurl.vst3, ${bin}/phasecurl-host, its manual page")
endfunction()

# What a configured override or prefix makes of an install without options.
if(NOT CONFIGURED_INSTALL_DIR STREQUAL "")
  set(_default_dest ${CONFIGURED_INSTALL_DIR})
elseif(NOT CONFIGURED_PREFIX STREQUAL "")
  set(_default_dest ${CONFIGURED_PREFIX}/lib/vst3)
else()
  set(_default_dest /home/someone/.vst3)
endif()
if(NOT CONFIGURED_INSTALL_DIR STREQUAL "")
  set(_prefix_dest ${CONFIGURED_INSTALL_DIR})
else()
  set(_prefix_dest /usr/lib/vst3)
endif()

if(NOT CONFIGURED_PREFIX STREQUAL "")
  set(_default_bin ${CONFIGURED_PREFIX}/bin)
else()
  set(_default_bin /home/someone/.local/bin)
endif()

if(_default_dest STREQUAL "/home/someone/.vst3")
  install_case(per-user ${_default_dest} ${_default_bin} ENV HOME=/home/someone
    FOUND_AS "~/.vst3" RUN_HOME /home/someone)
else()
  install_case(per-user ${_default_dest} ${_default_bin} ENV HOME=/home/someone)
endif()
if(_prefix_dest STREQUAL "/usr/lib/vst3")
  install_case(prefix ${_prefix_dest} /usr/bin ARGS --prefix /usr
    FOUND_AS "installed with this tool in [^)]*/usr" RUN_HOME /nowhere)
else()
  install_case(prefix ${_prefix_dest} /usr/bin ARGS --prefix /usr)
endif()
install_case(override-from-environment /opt/plugins/vst3 /usr/bin
  ENV PHASECURL_INSTALL_DIR=/opt/plugins/vst3 ARGS --prefix /usr)

# A relative override is refused before anything is copied.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/relative PHASECURL_INSTALL_DIR=vst3
          ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(_rc EQUAL 0 OR NOT _err MATCHES "must be an absolute folder" OR EXISTS ${WORK_DIR}/relative)
  message(FATAL_ERROR "relative PHASECURL_INSTALL_DIR: exit ${_rc}, expected a refusal:\n${_err}")
endif()
# An installed bundle of the other processor gains this build's module and
# keeps its own: one bundle for both.
if(ARCH_FOLDER STREQUAL "x86_64-linux")
  set(_other_folder aarch64-linux)
else()
  set(_other_folder x86_64-linux)
endif()
set(_merged ${WORK_DIR}/merge/opt/vst3/phasecurl.vst3)
file(WRITE ${_merged}/Contents/${_other_folder}/phasecurl.so "the module of the other processor\n")
file(COPY ${_bundle}/Contents/Resources/moduleinfo.json DESTINATION ${_merged}/Contents/Resources)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/merge PHASECURL_INSTALL_DIR=/opt/vst3
          ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "merge: cmake --install over a bundle of ${_other_folder} failed (${_rc}):\n${_err}")
endif()
file(GLOB_RECURSE _files RELATIVE ${_merged} ${_merged}/*)
list(SORT _files)
set(_merged_files ${_expected_files} Contents/${_other_folder}/phasecurl.so)
list(SORT _merged_files)
if(NOT _files STREQUAL _merged_files)
  message(FATAL_ERROR "merge: ${_merged} holds ${_files}, expected ${_merged_files}")
endif()
file(READ ${_merged}/Contents/${_other_folder}/phasecurl.so _other)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${_bundle}/Contents/${ARCH_FOLDER}/phasecurl.so
                        ${_merged}/Contents/${ARCH_FOLDER}/phasecurl.so RESULT_VARIABLE _same)
if(NOT _other STREQUAL "the module of the other processor\n" OR NOT _same EQUAL 0)
  message(FATAL_ERROR "merge: the installed bundle does not hold both modules as they were")
endif()
message(STATUS "merge: Contents/${ARCH_FOLDER} installed beside Contents/${_other_folder}")
file(REMOVE_RECURSE ${WORK_DIR})
