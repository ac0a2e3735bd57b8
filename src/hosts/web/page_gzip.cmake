# SPDX-License-Identifier: GPL-3.0-or-later
# Compresses the page's files for serving: FILE.gz beside each FILE (gzip -9,
# no name or time in it, so that the same file gives the same bytes). A
# server gives FILE.gz with "Content-Encoding: gzip" to a browser that
# accepts it (scripts/serve.py; README).
#
#   cmake -DPAGE=<folder> -DFILES=<a,b,...> -P page_gzip.cmake
foreach(var PAGE FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_gzip.cmake: ${var} is not given")
  endif()
endforeach()
find_program(GZIP gzip REQUIRED)
string(REPLACE "," ";" FILES "${FILES}")
foreach(name ${FILES})
  execute_process(COMMAND ${GZIP} -9 -n -c "${PAGE}/${name}" OUTPUT_FILE "${PAGE}/${name}.gz.tmp"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "page_gzip.cmake: gzip ${name} failed")
  endif()
  file(RENAME "${PAGE}/${name}.gz.tmp" "${PAGE}/${name}.gz")
endforeach()
