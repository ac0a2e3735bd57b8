# SPDX-License-Identifier: GPL-3.0-or-later
# A library's include root: a folder of the build that holds links to its
# public headers alone, under PREFIX (tolu_public_headers(tolu_io io files.h)
# makes "io/files.h" the one way in). A target that links the library sees
# those headers and no other file of the sources beside them.
function(tolu_public_headers target prefix)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${prefix})
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${prefix}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
