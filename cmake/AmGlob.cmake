include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/AmGlobFind.cmake)
set_property(GLOBAL PROPERTY AM_GLOB_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})

# am_glob(VAR [RECURSE] FOLDER folder PATTERNS pattern...): the files of FOLDER (with RECURSE, of its
# sub-folders too) whose names match a PATTERN, sorted. CMake runs again when the list of files of a glob
# changes (a file added, removed or renamed), and not when a file is only saved, even by an editor that
# writes a temporary file and renames it over the old one: a build step (CheckGlobs.cmake) globs again
# whenever a folder searched changes, and changes the configure dependency only when a list differs. (A glob
# with CONFIGURE_DEPENDS checks every folder on every build instead, and says so even when nothing is to be
# done; a folder as configure dependency runs CMake at every save.) scripts/build.sh runs that step on its own
# first (the target am_glob_lists) and hides what it prints where no list changed, so that a folder changed
# without its list changing (an editor's swap file, a touch) leaves a build that prints nothing.
function(am_glob var)
  cmake_parse_arguments(ARG "RECURSE" "FOLDER" "PATTERNS" ${ARGN})
  am_glob_find(files folders ${ARG_FOLDER} ${ARG_RECURSE} ${ARG_PATTERNS})
  am_glob_entry(entry ${ARG_FOLDER} ${ARG_RECURSE} "${files}" ${ARG_PATTERNS})
  set(call "am_glob_call([==[${ARG_FOLDER}]==] ${ARG_RECURSE}")
  foreach(pattern ${ARG_PATTERNS})
    string(APPEND call " [==[${pattern}]==]")
  endforeach()
  set_property(GLOBAL APPEND_STRING PROPERTY AM_GLOB_CALLS "${call})\n")
  set_property(GLOBAL APPEND_STRING PROPERTY AM_GLOB_LISTS "${entry}")
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# Once every CMakeLists.txt has been read: the calls and their lists as found, and the step that checks
# them at each build.
function(am_glob_watch)
  get_property(calls GLOBAL PROPERTY AM_GLOB_CALLS)
  get_property(lists GLOBAL PROPERTY AM_GLOB_LISTS)
  set(folder ${CMAKE_BINARY_DIR}/CMakeFiles/am_globs)
  set(calls_file ${folder}/calls.cmake)
  set(lists_file ${folder}/lists.txt)
  am_write_if_changed(${calls_file} "${calls}")
  am_write_if_changed(${lists_file} "${lists}")
  get_property(scripts GLOBAL PROPERTY AM_GLOB_SCRIPTS)
  add_custom_command(OUTPUT ${lists_file}
    COMMAND ${CMAKE_COMMAND} -DCALLS=${calls_file} -DLISTS=${lists_file} -DDEPFILE=${folder}/folders.d
            -P ${scripts}/CheckGlobs.cmake
    DEPENDS ${calls_file} ${scripts}/CheckGlobs.cmake ${scripts}/AmGlobFind.cmake
    DEPFILE ${folder}/folders.d
    COMMENT "Checking the lists of source files")
  add_custom_target(am_glob_lists DEPENDS ${lists_file})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lists_file})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL am_glob_watch)
