# The project's C++ files in clang-format's form: one list of files for the check (the
# format_check test) and for the rewrite ('make format').
#   cmake -DCLANG_FORMAT=PATH -DROOT=DIR [-DFIX=ON] -P scripts/format-check.cmake
# Without clang-format the check is skipped on a developer's machine (it says so) but fails in
# CI (CI set in the environment), where a check that quietly does nothing would let any format in.
file(GLOB_RECURSE files ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
     ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
list(SORT files)
list(LENGTH files count)
if(NOT CLANG_FORMAT OR NOT EXISTS "${CLANG_FORMAT}")
  if(FIX)
    message(FATAL_ERROR "format: clang-format is missing (scripts/install-deps.sh installs it)")
  elseif(NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "format: clang-format is missing and CI must check the format "
                        "(scripts/install-deps.sh installs it)")
  endif()
  message("format: skipped, clang-format is missing (scripts/install-deps.sh installs it)")
  return()
endif()
if(FIX)
  execute_process(COMMAND ${CLANG_FORMAT} -i ${files} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "format: clang-format failed")
  endif()
  message(STATUS "format: ${count} files formatted")
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format: some files need formatting (run 'make format')")
endif()
message(STATUS "format: ${count} files checked")
