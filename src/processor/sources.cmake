target_sources(phasecurl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/state_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp)
