# pelta_library(<name> SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A static library whose public headers are found from the repository root,
# so that code includes "platform/text/codepage.h".
function(pelta_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# Scratch files of the tests go under the build tree, so suites of two
# checkouts running at once do not share fixed names in /tmp.
set(PELTA_TEST_TMPDIR "${CMAKE_BINARY_DIR}/test-tmp")
file(MAKE_DIRECTORY "${PELTA_TEST_TMPDIR}")

# pelta_test(<name> SOURCES ... [LIBS ...] [XVFB [SERIAL | CLIPBOARD]])
# One GoogleTest executable per library, its cases discovered by CTest.
# XVFB marks tests that need a real X server (OpenGL views); SERIAL keeps
# other tests from running beside them (they read the screen, which the
# windows of tests on the same X server could cover); CLIPBOARD keeps the
# tests that set and read the X clipboard from running beside one another
# (the X server's clipboard is one for all its clients).
function(pelta_test name)
  cmake_parse_arguments(ARG "XVFB;SERIAL;CLIPBOARD" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PELTA_PROGRAM_DIR="${PELTA_PROGRAM_DIR}")
  if(ARG_XVFB AND ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${PELTA_TEST_TMPDIR}" RUN_SERIAL TRUE)
  elseif(ARG_XVFB AND ARG_CLIPBOARD)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${PELTA_TEST_TMPDIR}" RESOURCE_LOCK x-clipboard)
  elseif(ARG_XVFB)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb"
      ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${PELTA_TEST_TMPDIR}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${PELTA_TEST_TMPDIR}")
  endif()
endfunction()
