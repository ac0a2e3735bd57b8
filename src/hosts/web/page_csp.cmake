# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the page's index.html from its template (TEMPLATE, in the folder of
# the page's sources):
#   @TOLU_STYLE@, @TOLU_START@      the contents of tolu.css and start.js,
#                                   which the page carries inline, so that it
#                                   is laid out and drawn without waiting for
#                                   another file;
#   @TOLU_START_FRAME@              the contents of START (the editor's first
#                                   frame; nothing when START is empty);
#   @TOLU_MODULES@                  a <link rel="modulepreload"> for each of
#                                   MODULES (page.js and the modules it
#                                   imports), so that the browser asks for
#                                   them together, not page.js first;
#   @TOLU_SCRIPT_HASHES@,           the Content-Security-Policy's hashes of
#   @TOLU_STYLE_HASHES@             the inline scripts and styles: 'sha256-'
#                                   and the base64 of the SHA-256 of each
#                                   one's text, exactly as it stands between
#                                   its tags.
#
#   cmake -DTEMPLATE=<index.html> -DOUT=<page/index.html> [-DSTART=<file>] [-DMODULES=<a,b,...>]
#         -P page_csp.cmake
foreach(var TEMPLATE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "page_csp.cmake: ${var} is not given")
  endif()
endforeach()
get_filename_component(sources "${TEMPLATE}" DIRECTORY)
file(READ "${TEMPLATE}" html)
file(READ "${sources}/tolu.css" style)
file(READ "${sources}/start.js" start)
set(frame "")
if(START)
  file(READ "${START}" frame)
endif()
string(REPLACE "@TOLU_STYLE@" "${style}" html "${html}")
string(REPLACE "@TOLU_START@" "${start}" html "${html}")
string(REPLACE "@TOLU_START_FRAME@" "${frame}" html "${html}")
set(preloads "")
if(MODULES)
  string(REPLACE "," ";" MODULES "${MODULES}")
  foreach(module ${MODULES})
    string(APPEND preloads "<link rel=\"modulepreload\" href=\"${module}\">\n")
  endforeach()
endif()
string(REPLACE "@TOLU_MODULES@" "${preloads}" html "${html}")

# Base64 of the 32 bytes that 64 hexadecimal digits spell.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(digits "0123456789abcdef")
  set(text "")
  set(acc 0)
  set(have 0)
  foreach(i RANGE 0 63)
    string(SUBSTRING "${hex}" ${i} 1 d)
    string(FIND "${digits}" "${d}" v)
    math(EXPR acc "(${acc} << 4) | ${v}")
    math(EXPR have "${have} + 4")
    if(have GREATER_EQUAL 6)
      math(EXPR have "${have} - 6")
      math(EXPR index "(${acc} >> ${have}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 c)
      string(APPEND text "${c}")
      math(EXPR acc "${acc} & ((1 << ${have}) - 1)")
    endif()
  endforeach()
  # 256 bits: 42 digits and 4 bits left, which make a 43rd and "="
  math(EXPR index "(${acc} << (6 - ${have})) & 63")
  string(SUBSTRING "${alphabet}" ${index} 1 c)
  set(${out} "${text}${c}=" PARENT_SCOPE)
endfunction()

# The hashes of the text between each opening tag (exactly as given) and its
# closing tag, in the variable named var (by its name: the text holds ";").
function(inline_hashes var open close out)
  set(hashes "")
  string(LENGTH "${open}" open_length)
  set(rest "${${var}}")
  string(FIND "${rest}" "${open}" at)
  while(at GREATER_EQUAL 0)
    math(EXPR from "${at} + ${open_length}")
    string(SUBSTRING "${rest}" ${from} -1 rest)
    string(FIND "${rest}" "${close}" end)
    if(end LESS 0)
      message(FATAL_ERROR "page_csp.cmake: ${open} without ${close}")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} body)
    string(SHA256 hex "${body}")
    hex_to_base64(${hex} b64)
    string(APPEND hashes " 'sha256-${b64}'")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    string(FIND "${rest}" "${open}" at)
  endwhile()
  string(STRIP "${hashes}" hashes)
  set(${out} "${hashes}" PARENT_SCOPE)
endfunction()

inline_hashes(html "<script>" "</script>" scripts)
inline_hashes(html "<style>" "</style>" styles)
string(REPLACE "@TOLU_SCRIPT_HASHES@" "${scripts}" html "${html}")
string(REPLACE "@TOLU_STYLE_HASHES@" "${styles}" html "${html}")
file(WRITE "${OUT}" "${html}")
