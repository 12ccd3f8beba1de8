# The bundle's Contents/Resources/moduleinfo.json, from which hosts list the
# module without loading it. A build with the host tool writes it by loading
# the module just built, so it always says what the factory answers. A build
# without it (the Windows cross build) copies the file that a native build of
# the same sources wrote: the factory's answers are constants of those
# sources, and the file spells identifiers the same way on every platform.
# phasecurl_bundle is the whole bundle: the module and this file.
set(PHASECURL_MODULEINFO ${PHASECURL_BUNDLE_DIR}/Contents/Resources/moduleinfo.json)
if(TARGET phasecurl-host AND NOT CMAKE_CROSSCOMPILING)
  add_custom_command(OUTPUT ${PHASECURL_MODULEINFO}
    COMMAND phasecurl-host moduleinfo ${PHASECURL_BUNDLE_DIR} --output ${PHASECURL_MODULEINFO}
    DEPENDS phasecurl phasecurl-host
    COMMENT "Writing moduleinfo.json from the built module's factory"
    VERBATIM)
  add_custom_target(phasecurl_bundle ALL DEPENDS ${PHASECURL_MODULEINFO})
elseif(PHASECURL_MODULEINFO_FILE)
  add_custom_command(OUTPUT ${PHASECURL_MODULEINFO}
    COMMAND ${CMAKE_COMMAND} -E copy ${PHASECURL_MODULEINFO_FILE} ${PHASECURL_MODULEINFO}
    DEPENDS phasecurl ${PHASECURL_MODULEINFO_FILE}
    COMMENT "Copying moduleinfo.json from ${PHASECURL_MODULEINFO_FILE}"
    VERBATIM)
  add_custom_target(phasecurl_bundle ALL DEPENDS ${PHASECURL_MODULEINFO})
else()
  message(STATUS "The bundle gets no moduleinfo.json: this build has no host tool to write it "
                 "and PHASECURL_MODULEINFO_FILE names none.")
  add_custom_target(phasecurl_bundle ALL DEPENDS phasecurl)
endif()
