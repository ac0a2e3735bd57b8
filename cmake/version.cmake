# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUT, the definition of tolu::version(): the project's VERSION, with
# what `git describe` says of the checkout at SOURCE when it is one. Run at
# every build; the file changes only when the version does.
set(text "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" describe --always --dirty --tags
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described)
    set(text "${VERSION} (git ${described})")
  endif()
endif()
set(content "// Made by cmake/version.cmake at build time.
#include \"version.h\"

namespace tolu {

const char* version() {
    return \"${text}\";
}

} // namespace tolu
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
