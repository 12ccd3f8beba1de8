target_sources(phasecurl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sync_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/state.cpp)
