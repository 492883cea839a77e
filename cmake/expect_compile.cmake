# cmake -DCOMPILER=... -DINCLUDE=... -DSOURCE=... [-DDEFINE=NAME] [-DEXPECT=regex] [-DREJECT=regex]
#       -P expect_compile.cmake
# Compiles SOURCE for syntax only. Without EXPECT it must compile; with EXPECT it must fail with
# a message matching EXPECT and not matching REJECT, so that it fails for the intended reason.
set(args -std=c++20 -fsyntax-only "-I${INCLUDE}")
if(DEFINE)
  list(APPEND args "-D${DEFINE}")
endif()
execute_process(COMMAND ${COMPILER} ${args} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT EXPECT)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "expected to compile, but:\n${out}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "expected a compile error matching '${EXPECT}', but it compiled")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the compile failed without '${EXPECT}':\n${out}")
endif()
if(REJECT AND out MATCHES "${REJECT}")
  message(FATAL_ERROR "the compile failed, but also said '${REJECT}':\n${out}")
endif()
message(STATUS "failed as expected, saying '${EXPECT}'")
