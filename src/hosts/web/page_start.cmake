# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the editor's first frame for the page: tolu-script's screen after no
# key, with the font files of DATA, turned into runs of colours.
#
#   cmake -DSCRIPT=<tolu-script> -DDATA=<build> -DOUT=<folder> -DPYTHON=<python3>
#         -DCONVERT=<scripts/start-frame.py> -P page_start.cmake
foreach(var SCRIPT DATA OUT PYTHON CONVERT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_start.cmake: ${var} is not given")
  endif()
endforeach()
file(MAKE_DIRECTORY "${OUT}")
file(COPY "${DATA}/qzxmal1.fnt" "${DATA}/qzxmal1.ref" DESTINATION "${OUT}")
file(WRITE "${OUT}/no-keys" "")
execute_process(COMMAND "${SCRIPT}" --shot start.png INPUT_FILE "${OUT}/no-keys" WORKING_DIRECTORY "${OUT}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 3) # the keys ran out
  message(FATAL_ERROR "page_start.cmake: tolu-script ended with ${status}")
endif()
execute_process(COMMAND "${PYTHON}" "${CONVERT}" "${OUT}/start.png" "${OUT}/start-frame.txt"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "page_start.cmake: ${CONVERT} failed")
endif()
