# Copies the program folder's data files of resources/ beside the built executable, each one only when it
# changed (the npm manifest under web/ is build input, not program data). A script or style sheet that
# HTML listings inline is checked before it is copied.
am_glob(resource_files RECURSE FOLDER ${CMAKE_SOURCE_DIR}/resources PATTERNS *)
set(check_assets ${CMAKE_SOURCE_DIR}/cmake/CheckInlinedAssets.cmake)
set(resource_copies)
foreach(file ${resource_files})
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR}/resources ${file})
  if(name MATCHES "^web/")
    continue()
  endif()
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  set(check)
  set(check_depends)
  if(name MATCHES "\\.(js|css)$")
    set(check COMMAND ${CMAKE_COMMAND} -DFILES=${file} -P ${check_assets})
    set(check_depends ${check_assets})
  endif()
  add_custom_command(OUTPUT ${copy}
    ${check}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
    DEPENDS ${file} ${check_depends}
    COMMENT "Copying ${name} into the program folder")
  list(APPEND resource_copies ${copy})
endforeach()
add_custom_target(am_resources ALL DEPENDS ${resource_copies})
