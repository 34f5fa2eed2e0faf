list(APPEND NOTIFIER_APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/form1.h
  ${CMAKE_CURRENT_LIST_DIR}/form1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form2.h
  ${CMAKE_CURRENT_LIST_DIR}/form2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skiptaskbar.h
  ${CMAKE_CURRENT_LIST_DIR}/skiptaskbar.cpp
)

# The skip-taskbar state is set through xcb (Qt has no call for it). The
# library target is made after this file is read, hence the deferred call.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
cmake_language(DEFER CALL target_link_libraries qp_notifier_app PRIVATE PkgConfig::XCB)

# The tray test starts the built program from the build's program folder.
function(mailpeek_tray_test_needs_program)
  if(TARGET tst_notifiertray AND TARGET mailpeek)
    add_dependencies(tst_notifiertray mailpeek)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL mailpeek_tray_test_needs_program)
