# SPDX-License-Identifier: GPL-3.0-or-later
# One library's seam (see CMakeLists.txt):
#   cmake -DCXX=COMPILER -DINCLUDES=DIR|DIR... -DREFUSED=HEADER|... -DTAKEN=HEADER|...
#         -DOUT=FOLDER -DROOT=SOURCE_DIR -P seam.cmake
# Each HEADER is written as in an #include line ("frame/frame.h" or <frame/frame.h>).
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" refused "${REFUSED}")
string(REPLACE "|" ";" taken "${TAKEN}")
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${includes})
  list(APPEND flags -I${dir})
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

set(failures "")
set(n 0)
function(compile header result output)
  math(EXPR n "${n} + 1")
  set(n ${n} PARENT_SCOPE)
  set(source ${OUT}/host_${n}.cpp)
  file(WRITE ${source} "#include ${header}\nint main() { return 0; }\n")
  execute_process(COMMAND ${CXX} ${flags} ${source} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

foreach(header ${refused})
  compile(${header} status out)
  if(status EQUAL 0)
    string(APPEND failures "\n  #include ${header} compiles")
  elseif(NOT out MATCHES "No such file|file not found")
    string(APPEND failures "\n  #include ${header} fails, but not as a header not found:\n${out}")
  endif()
endforeach()
foreach(header ${taken})
  compile(${header} status out)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n  #include ${header} does not compile:\n${out}")
  endif()
endforeach()

# Nothing climbs out of its folder: a relative path is no include root's.
file(GLOB_RECURSE sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${ROOT} ${source})
    string(APPEND failures "\n  ${rel}: ${line}")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "The seam does not hold:${failures}")
endif()
list(LENGTH refused nr)
list(LENGTH taken nt)
message(STATUS "${nr} of the editor's headers not found, ${nt} headers of the library's own found")
