target_sources(phasecurl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/factory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/module_dirs.cpp)
if(NOT WIN32)
  target_sources(phasecurl_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/entry_posix.cpp)
  target_link_libraries(phasecurl_core PUBLIC ${CMAKE_DL_LIBS})
endif()

# The module itself, laid out as the bundle PHASECURL_BUNDLE_DIR in the build
# tree, in the folder of the target's architecture (both set in
# cmake/options.cmake, so that tests and tools see them too).
set(PHASECURL_ARCH_DIR ${PHASECURL_BUNDLE_DIR}/Contents/${PHASECURL_ARCH_FOLDER})
file(MAKE_DIRECTORY ${PHASECURL_BUNDLE_DIR}/Contents/Resources ${PHASECURL_ARCH_DIR})

add_library(phasecurl MODULE ${CMAKE_CURRENT_LIST_DIR}/exports.cpp)
target_compile_options(phasecurl PRIVATE ${PHASECURL_MODULE_CXX_FLAGS})
target_link_libraries(phasecurl PRIVATE phasecurl_core)
set_target_properties(phasecurl PROPERTIES
  PREFIX ""
  OUTPUT_NAME phasecurl
  LIBRARY_OUTPUT_DIRECTORY ${PHASECURL_ARCH_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${PHASECURL_ARCH_DIR})
if(WIN32)
  # DllMain is linked into the DLL itself (not taken from the archive), so the
  # runtime's start-up code finds it instead of its own empty default.
  target_sources(phasecurl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/entry_windows.cpp)
  set_target_properties(phasecurl PROPERTIES SUFFIX ".vst3")
  # Imports only KERNEL32 and the C runtime: the C++ runtime, libgcc and
  # winpthread are linked in statically. Only the dllexport'ed
  # GetPluginFactory is exported.
  target_link_options(phasecurl PRIVATE -static -static-libstdc++ -static-libgcc -Wl,--exclude-all-symbols)
elseif(APPLE)
  set_target_properties(phasecurl PROPERTIES SUFFIX "")
  file(WRITE ${PHASECURL_BUNDLE_DIR}/Contents/PkgInfo "BNDL????")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.plist.in ${PHASECURL_BUNDLE_DIR}/Contents/Info.plist @ONLY)
else()
  set_target_properties(phasecurl PROPERTIES SUFFIX ".so")
  # Only the C runtime and its maths library are needed at load time: the
  # C++ runtime is linked in statically, and the version script makes every
  # symbol local except the listed entry points.
  target_link_options(phasecurl PRIVATE
    -static-libstdc++ -static-libgcc
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map
    -Wl,--as-needed)
  if(NOT PHASECURL_SANITIZE)
    target_link_options(phasecurl PRIVATE -Wl,-z,defs)
  endif()
endif()
add_custom_command(TARGET phasecurl POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PHASECURL_BUNDLE_DIR}/Contents/Resources)
