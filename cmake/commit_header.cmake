# Writes OUTPUT with the commit that SOURCE is checked out at (empty outside a
# git checkout, "-dirty" when tracked files differ from it). Run at every
# build; the file is rewritten only when the text changes, so that an
# unchanged commit rebuilds nothing.
execute_process(COMMAND git -C "${SOURCE}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(commit "")
endif()
set(text "#pragma once\n// The commit ulk was built from (written by cmake/commit_header.cmake).\n#define ULK_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
