list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform.h
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/splashform.cpp)
