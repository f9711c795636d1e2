# am_glob_find(FILES_VAR FOLDERS_VAR FOLDER RECURSE PATTERN...): the files of FOLDER (RECURSE true: of its
# sub-folders too) whose names match a PATTERN, sorted, and the folders searched. Shared by am_glob at
# configure time and by CheckGlobs.cmake at build time, so that both find the same.
function(am_glob_find files_var folders_var folder recurse)
  set(globs)
  foreach(pattern ${ARGN})
    list(APPEND globs ${folder}/${pattern})
  endforeach()
  set(folders ${folder})
  if(recurse)
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${globs})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${folder}/*)
    foreach(entry ${entries})
      if(IS_DIRECTORY ${entry})
        list(APPEND folders ${entry})
      endif()
    endforeach()
  else()
    file(GLOB files LIST_DIRECTORIES false ${globs})
  endif()
  list(SORT files)
  set(${files_var} ${files} PARENT_SCOPE)
  set(${folders_var} ${folders} PARENT_SCOPE)
endfunction()

# am_glob_entry(VAR FOLDER RECURSE FILES PATTERN...): one glob's part of the stored lists, a line naming the
# glob and a line per file found.
function(am_glob_entry var folder recurse files)
  set(text "${folder} ${recurse} ${ARGN}\n")
  foreach(file ${files})
    string(APPEND text "  ${file}\n")
  endforeach()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# am_write_if_changed(FILE TEXT): writes FILE only when it does not hold TEXT already, so that its time
# says when it last changed.
function(am_write_if_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()
