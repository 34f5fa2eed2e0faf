list(APPEND MANAGER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/passwordshift.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/listfile.cpp)
list(APPEND MANAGER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/settings.cpp)
list(APPEND MANAGER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/letterfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/digest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/sentcopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/recipients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/sendplan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/sendprogress.cpp)
list(APPEND MANAGER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/inbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/mailretrieval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/maintenance.cpp)
list(APPEND MANAGER_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/core/aboutroll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/wizardpages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/findreplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/replyforward.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/extraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/printlayout.cpp)
