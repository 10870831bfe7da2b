# orbi_library(<target> [DEPS ...]): a static library of every source file in the calling folder.
# Sources are globbed so that new files need no edit here.
function(orbi_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# orbi_test(<target> [DEPS ...]): one GoogleTest executable of every *.cpp in the calling folder,
# with the shared test main (QApplication, offscreen when there is no display).
function(orbi_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} orbi_test_main GTest::gtest GTest::gmock)
  # Every test runs on a private session bus, so that tests running in parallel never see each
  # other's bus names (a simulated AutoCAD of one test is no running AutoCAD for another).
  find_program(ORBI_DBUS_RUN_SESSION dbus-run-session)
  if(ORBI_DBUS_RUN_SESSION)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ORBI_DBUS_RUN_SESSION};--")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()
