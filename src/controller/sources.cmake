target_sources(phasecurl_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/controller.cpp)
