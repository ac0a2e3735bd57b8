# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the page's service worker: sw.js from its template, with the list of
# the page's files and their version, a SHA-256 over the lines
# "<SHA-256 of the file>  <name>\n" in the order of the list (the worker
# checks what it fetches against it the same way).
#
#   cmake -DPAGE=<folder> -DTEMPLATE=<sw.js> -DFILES=<a,b,...> -P page_version.cmake
foreach(var PAGE TEMPLATE FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_version.cmake: ${var} is not given")
  endif()
endforeach()
string(REPLACE "," ";" FILES "${FILES}")
set(lines "")
set(names "")
foreach(name ${FILES})
  file(SHA256 "${PAGE}/${name}" hash)
  string(APPEND lines "${hash}  ${name}\n")
  if(names)
    string(APPEND names ", ")
  endif()
  string(APPEND names "\"${name}\"")
endforeach()
string(SHA256 TOLU_PAGE_VERSION "${lines}")
set(TOLU_PAGE_FILES "${names}")
configure_file("${TEMPLATE}" "${PAGE}/sw.js" @ONLY)
