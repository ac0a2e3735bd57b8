# SPDX-License-Identifier: GPL-3.0-or-later
# The hosts see the editor only through frame/program.h: no file under
# src/platform includes the editor's own headers (checked at configure time).
function(tolu_check_host_seam dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  set(found "")
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(buffer|editor|glyphs|print|display)/|^[ \t]*#[ \t]*include[ \t]*\"files/filec\\.h\"")
    foreach(l ${lines})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      string(APPEND found "\n  ${rel}: ${l}")
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "The platform reaches into the editor (use frame/program.h):${found}")
  endif()
endfunction()
