# SPDX-License-Identifier: GPL-3.0-or-later
# The browser page, built by the native build: a second configure of the
# sources with emscripten (Debian's emscripten package), carrying the font
# files and the help document this build makes. The page lands in
# build/web-build/page; scripts/web.sh copies it to dist/web and serves it.
option(TOLU_WEB "Build the browser page when emscripten (emcmake) is installed" ON)
if(NOT TOLU_WEB OR TOLU_SANITIZE OR TOLU_FUZZ)
  return()
endif()
find_program(TOLU_EMCMAKE emcmake)
if(NOT TOLU_EMCMAKE)
  message(STATUS "emcmake not found (Debian: emscripten): the browser page is not built")
  return()
endif()
# emscripten's optimiser runs on node and needs the acorn module (Debian:
# node-acorn), which only Debian's node finds by itself.
find_path(TOLU_NODE_MODULES acorn PATHS /usr/share/nodejs /usr/lib/nodejs NO_DEFAULT_PATH)
if(NOT TOLU_NODE_MODULES)
  message(STATUS "acorn not found (Debian: node-acorn): the browser page is not built")
  return()
endif()

# The editor's first frame, which the page draws at once, before the editor
# has started: tolu-script's screen after no key, as runs of colours
# (scripts/start-frame.py), the same pixels as the editor's own first frame.
find_package(Python3 COMPONENTS Interpreter)
set(TOLU_WEB_START "")
if(Python3_Interpreter_FOUND)
  set(TOLU_WEB_START ${CMAKE_BINARY_DIR}/web-start/start-frame.txt)
  add_custom_command(OUTPUT ${TOLU_WEB_START}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=$<TARGET_FILE:tolu-script> -DDATA=${CMAKE_BINARY_DIR}
      -DOUT=${CMAKE_BINARY_DIR}/web-start -DPYTHON=${Python3_EXECUTABLE}
      -DCONVERT=${PROJECT_SOURCE_DIR}/scripts/start-frame.py -P ${CMAKE_CURRENT_LIST_DIR}/page_start.cmake
    DEPENDS tolu-script ${TOLU_FONT_TARGET} ${PROJECT_SOURCE_DIR}/scripts/start-frame.py
      ${CMAKE_CURRENT_LIST_DIR}/page_start.cmake
    COMMENT "The editor's first frame for the page"
    VERBATIM)
  add_custom_target(web_start DEPENDS ${TOLU_WEB_START})
  set(start_target web_start)
else()
  message(STATUS "python3 not found: the page draws no first frame before the editor's")
endif()

include(ExternalProject)
set(env ${CMAKE_COMMAND} -E env NODE_PATH=${TOLU_NODE_MODULES})
# Under make the page's build takes its share of the jobs of this one.
if(CMAKE_GENERATOR MATCHES "Make")
  set(build_page $(MAKE))
else()
  set(build_page ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()
ExternalProject_Add(web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/web-build
  CONFIGURE_COMMAND ${env} ${TOLU_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
    -DCMAKE_BUILD_TYPE=Release -DTOLU_WEB_DATA=${CMAKE_BINARY_DIR} -DTOLU_WERROR=${TOLU_WERROR}
    -DTOLU_WEB_START=${TOLU_WEB_START}
  BUILD_COMMAND ${env} ${build_page}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD OFF
  DEPENDS ${TOLU_FONT_TARGET} help_tlu ${start_target})
set(TOLU_WEB_PAGE ${CMAKE_BINARY_DIR}/web-build/page CACHE INTERNAL "The browser page")
