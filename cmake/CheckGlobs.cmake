# cmake -DCALLS=<file> -DLISTS=<file> -DDEPFILE=<file> -P CheckGlobs.cmake: the build step that decides
# whether CMake runs again. It globs again as the am_glob calls recorded in CALLS did, rewrites LISTS (a
# configure dependency) only when a list of files differs, and names every folder searched in DEPFILE, so
# that the build runs it again once one of them changes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/AmGlobFind.cmake)

set(lists "")
set(watched "")
macro(am_glob_call folder recurse)
  am_glob_find(found found_folders ${folder} ${recurse} ${ARGN})
  am_glob_entry(entry ${folder} ${recurse} "${found}" ${ARGN})
  string(APPEND lists "${entry}")
  list(APPEND watched ${found_folders})
endmacro()
include(${CALLS})

am_write_if_changed(${LISTS} "${lists}")

# A dependency file as compilers write it: a blank, "#" and "$" in a path escaped.
set(depends "${LISTS}:")
list(REMOVE_DUPLICATES watched)
foreach(folder ${watched})
  string(REPLACE "$" "$$" folder "${folder}")
  string(REGEX REPLACE "([ #])" "\\\\\\1" folder "${folder}")
  string(APPEND depends " \\\n  ${folder}")
endforeach()
file(WRITE ${DEPFILE} "${depends}\n")
