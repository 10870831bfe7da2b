# orbi_library(<target> [DEPS ...]): a static library of every source file in the calling folder
# (an interface library when the folder holds headers only). Sources are globbed so that new files
# need no edit here.
#
# A folder's headers are reachable as "<folder below src>/<file>.h" only for the library itself
# and for the targets that link it: each library gets an include folder of its own in the build
# tree that holds a link to its source folder alone, so an include of a folder the library does
# not list fails to compile (the layering test states which edges are allowed at all).
function(orbi_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(inc ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(linkParent ${inc}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${linkParent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${inc}/${rel} SYMBOLIC)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|qrc)$")
  if(srcs)
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${inc})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${inc})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# orbi_test(<target> [BUS] [ISOLATED] [SHARDS n] [DEPS ...]): one GoogleTest executable of every
# *.cpp in the calling folder, with the shared test main (QApplication, offscreen when there is no
# display).
#
# The cases run in shards: ctest starts the executable SHARDS times (default 4), each process
# running its share of the cases one after the other, so a suite pays the start of a process
# (sanitizer runtime, QApplication) a few times instead of once per case. ISOLATED suites run
# every case in a process of its own instead (cases that must see a fresh process). BUS suites
# get a private session bus per process, so that tests running in parallel never see each
# other's bus names (a simulated AutoCAD of one test is no running AutoCAD for another).
function(orbi_test name)
  cmake_parse_arguments(A "BUS;ISOLATED" "SHARDS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} orbi_test_main GTest::gtest GTest::gmock)
  # The headers nearly every test file includes are compiled once for all suites, with the
  # shared test main (tests/support): one such header weighs some 180 MB in the sanitizer build.
  target_precompile_headers(${name} REUSE_FROM orbi_test_main)
  set(launcher)
  # A suite without BUS reaches no session bus at all (not the desktop's either).
  set(busEnvironment "DBUS_SESSION_BUS_ADDRESS=disabled:")
  if(A_BUS)
    find_program(ORBI_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    set(launcher ${ORBI_DBUS_RUN_SESSION} --)
    set(busEnvironment)
  endif()
  if(A_ISOLATED)
    if(launcher)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS ${name} TIMEOUT 300 ENVIRONMENT "${busEnvironment}")
    return()
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 4)
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}/${i} COMMAND ${launcher} $<TARGET_FILE:${name}> --gtest_color=no)
    set_tests_properties(${name}/${i} PROPERTIES LABELS ${name} TIMEOUT 600
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i};${busEnvironment}")
  endforeach()
endfunction()
