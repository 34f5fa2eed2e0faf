list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform.h
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_settings.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/splashform.cpp)
list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_newsletter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_digest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_sending.cpp)
list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_lists_p.h
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_listprops.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_addresses.cpp)
list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_mailcheck.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_mailbox.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_maintenance.cpp)
list(APPEND MANAGER_APP_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/sigform.h
  ${CMAKE_CURRENT_SOURCE_DIR}/sigform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_sigform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_about.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/nlwizard.h
  ${CMAKE_CURRENT_SOURCE_DIR}/nlwizard.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_wizards.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_find.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_reply.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_extract.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainform_print.cpp)
