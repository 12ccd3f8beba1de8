# Installs BUILD_DIR with cmake --install under DESTDIR=WORK_DIR/<case> and
# checks the tree each time: phasecurl.vst3 in the expected folder, holding
# exactly the module and moduleinfo.json, each equal to the built file.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... [-DCONFIGURED_INSTALL_DIR=...]
#         [-DCONFIGURED_PREFIX=...] -P check_install.cmake
set(_bundle ${BUILD_DIR}/phasecurl.vst3)
set(_expected_files
  Contents/Resources/moduleinfo.json
  Contents/x86_64-linux/phasecurl.so)
file(REMOVE_RECURSE ${WORK_DIR})

# install(CASE DEST_UNDER_DESTDIR [ENV var=value...] [ARGS args...]): one install;
# DEST_UNDER_DESTDIR is where phasecurl.vst3 must appear below DESTDIR.
function(install_case name want)
  cmake_parse_arguments(ARG "" "" "ENV;ARGS" ${ARGN})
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
  message(STATUS "${name}: ${want}/phasecurl.vst3")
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

install_case(per-user ${_default_dest} ENV HOME=/home/someone)
install_case(prefix ${_prefix_dest} ARGS --prefix /usr)
install_case(override-from-environment /opt/plugins/vst3
  ENV PHASECURL_INSTALL_DIR=/opt/plugins/vst3 ARGS --prefix /usr)

# A relative override is refused before anything is copied.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK_DIR}/relative PHASECURL_INSTALL_DIR=vst3
          ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
if(_rc EQUAL 0 OR NOT _err MATCHES "must be an absolute folder" OR EXISTS ${WORK_DIR}/relative)
  message(FATAL_ERROR "relative PHASECURL_INSTALL_DIR: exit ${_rc}, expected a refusal:\n${_err}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
