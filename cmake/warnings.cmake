# Warnings live on an interface target linked PRIVATE, so they never reach consumers.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  $<$<BOOL:${CLI_PARSE_WERROR}>:-Werror>
  # GCC 12, optimising, reports false overlaps and uninitialised members inside libstdc++'s own
  # string code; newer GCC and Clang keep both checks.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict -Wno-maybe-uninitialized>)
