# cmake [-DDIRS=<folder;folder...>] [-DFILES=<file;file...>] -P CheckInlinedAssets.cmake: refuses the
# scripts and style sheets (those of the folders DIRS, and the files FILES) that HTML listings inline when
# they hold text that would end their element early ("</script", "</style") or look like a template
# placeholder ("<%").
set(assets ${FILES})
foreach(dir ${DIRS})
  file(GLOB found "${dir}/*.js" "${dir}/*.css")
  list(APPEND assets ${found})
endforeach()
foreach(asset ${assets})
  file(READ "${asset}" text)
  string(TOLOWER "${text}" lower)
  foreach(bad "</script" "</style" "<%")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${asset} holds \"${bad}\" and cannot be inlined into a listing page")
    endif()
  endforeach()
endforeach()
