# SPDX-License-Identifier: GPL-3.0-or-later
# The program is built in layers, one target each, and a layer sees only the
# headers of itself and of the layers it links to: every layer offers its
# headers through a folder of links in the build tree, so that an include of
# a layer it does not link to is not found and does not compile.
#
#   td_layer(<target> [INTERFACE] FOLDERS <folder>...
#            [SOURCES <file>...] [PUBLIC_HEADERS <header>...] [LINKS <target>...])
#
# FOLDERS are folders under src/ whose headers belong to the layer. Without
# PUBLIC_HEADERS every header directly in them is offered to other layers;
# with it only those (file names, relative to the first folder), and the rest
# stays inside the layer. LINKS are the layers (or libraries) it may use.
# Warnings are set per layer (td_warnings).

set(TD_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

# The compiler's warnings for the project's own code.
function(td_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's -Wconversion also warns of every int index into a std::array.
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 warns wrongly of overlapping copies when it inlines "text" +
    # std::string in optimised builds (its bug 105329).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Links the headers of folder (relative to src/) into root/folder/.
function(td_link_headers root folder)
  set(headers ${ARGN})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    file(CREATE_LINK ${TD_SOURCE_ROOT}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
endfunction()

function(td_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "INTERFACE" "" "FOLDERS;SOURCES;PUBLIC_HEADERS;LINKS")
  set(public_root ${CMAKE_BINARY_DIR}/layers/${target}/public)
  set(private_root ${CMAKE_BINARY_DIR}/layers/${target}/private)
  file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/${target})

  list(GET layer_FOLDERS 0 first_folder)
  foreach(folder ${layer_FOLDERS})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${TD_SOURCE_ROOT}/${folder}
         ${TD_SOURCE_ROOT}/${folder}/*.hpp)
    if(layer_PUBLIC_HEADERS)
      if(folder STREQUAL first_folder)
        td_link_headers(${public_root} ${folder} ${layer_PUBLIC_HEADERS})
      endif()
      td_link_headers(${private_root} ${folder} ${headers})
    else()
      td_link_headers(${public_root} ${folder} ${headers})
    endif()
  endforeach()

  if(layer_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${public_root})
    target_link_libraries(${target} INTERFACE ${layer_LINKS})
    return()
  endif()
  add_library(${target} STATIC ${layer_SOURCES})
  target_include_directories(${target} PUBLIC ${public_root})
  if(layer_PUBLIC_HEADERS)
    target_include_directories(${target} PRIVATE ${private_root})
  endif()
  target_link_libraries(${target} PUBLIC ${layer_LINKS})
  set_target_properties(${target} PROPERTIES TD_PRIVATE_HEADERS ${private_root})
  td_warnings(${target})
endfunction()

# Lets a test or benchmark program see the headers that a layer keeps to
# itself, so that it can test the pieces inside.
function(td_see_inside program)
  foreach(layer ${ARGN})
    target_include_directories(${program} PRIVATE ${CMAKE_BINARY_DIR}/layers/${layer}/private)
  endforeach()
endfunction()
