# add_runner_test(NAME source... [LIBS lib...]): a test program on our own runner, run by CTest.
function(add_runner_test name)
  cmake_parse_arguments(ART "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ART_SOURCES})
  target_link_libraries(${name} PRIVATE runner ${ART_LIBS} project_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TERM=dumb")
endfunction()
