# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cmake --install before it copies anything: when a file that the
# install copies was not built (a build of the program alone, as ./play
# makes, leaves out the icons and the manual page), the install stops here
# with one line that says what to run, and nothing is copied.
#
#   td_built_files  the files the install copies from the build tree
#   td_build_dir    the build tree, for the command to run
set(td_missing)
foreach(file IN LISTS td_built_files)
  if(NOT EXISTS "${file}")
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY "${td_build_dir}")
    list(APPEND td_missing "${file}")
  endif()
endforeach()
if(td_missing)
  list(LENGTH td_missing count)
  list(GET td_missing 0 first)
  if(count GREATER 1)
    math(EXPR others "${count} - 1")
    set(first "${first} and ${others} more")
  endif()
  # The leading space keeps CMake from breaking the line.
  message(FATAL_ERROR " nothing is installed: ${first} not built yet; "
                      "run first: cmake --build ${td_build_dir}")
endif()
