target_sources(phasecurl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/params.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cr_exp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cr_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cr_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cr_wide.cpp)
