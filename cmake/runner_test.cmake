# add_runner_test(NAME SOURCES source... [LIBS lib...]): a test program on our own runner. CTest
# sees each of its tests as NAME.<test name>, listed from the program after each build.
function(add_runner_test name)
  cmake_parse_arguments(ART "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ART_SOURCES})
  target_link_libraries(${name} PRIVATE runner ${ART_LIBS} project_warnings)
  testrun_discover_tests(${name} PROPERTIES ENVIRONMENT TERM=dumb)
endfunction()
