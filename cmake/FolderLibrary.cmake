# One static library per source folder, made of every .cpp below it, so that
# several people can add files to a folder without touching its CMakeLists.
function(orv_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This folder has no sources yet.\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# One GoogleTest program per tests/ folder. Files ending in _xvfb_test.cpp
# need an X display and go into a second program labelled "xvfb".
function(orv_folder_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB_RECURSE xvfb CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_xvfb_test.cpp)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test_util.cpp)
  set(plain ${all})
  if(xvfb)
    list(REMOVE_ITEM plain ${xvfb})
  endif()
  foreach(kind plain xvfb)
    if(NOT ${kind})
      continue()
    endif()
    if(kind STREQUAL "plain")
      set(exe ${name}_tests)
      set(label headless)
    else()
      set(exe ${name}_xvfb_tests)
      set(label xvfb)
    endif()
    # Every program fails a test that writes into the build's installation.
    add_executable(${exe} ${${kind}} ${support} ${PROJECT_SOURCE_DIR}/tests/installation_guard_test_util.cpp)
    # The media module lies in the build's installation folder.
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                          BUILD_RPATH ${ORV_INSTALL_TREE})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock orv_test_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE
      ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORV_INSTALL_TREE="${ORV_INSTALL_TREE}"
      ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    # Headless tests must never reach a display even when one is present;
    # the Xvfb ones need the display scripts/test gives them.
    if(label STREQUAL "headless")
      set(env "ORV_HEADLESS=1")
    else()
      set(env "ORV_XVFB_TEST=1")
    endif()
    # A sanitizer's report fails the test even when it came from a program
    # the test started (the client an update restarts), whose exit status
    # the test may never see, also one written after the test program has
    # ended or where its output goes nowhere: each test runs through
    # checked-run, which passes such reports on to the test's output.
    set(sanitizer_failure "")
    if(ORV_SANITIZE)
      set_target_properties(${exe} PROPERTIES
                            CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/sanitizers/checked-run)
      set(sanitizer_failure FAIL_REGULAR_EXPRESSION
          "WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:")
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} ENVIRONMENT "${env}" ${sanitizer_failure}
      DISCOVERY_TIMEOUT 30)
  endforeach()
endfunction()
