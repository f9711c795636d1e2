# Installs the pinned npm packages of resources/web into the build tree (no scripts run) and copies the
# files that HTML listings load into the program folder. Names are prefixed so that the ordinal order in
# which the HTML writer embeds them is the order the scripts need.
set(web_src ${CMAKE_SOURCE_DIR}/resources/web)
set(web_dir ${CMAKE_BINARY_DIR}/web)
set(web_stamp ${web_dir}/installed.stamp)
find_program(NPM_EXECUTABLE npm REQUIRED)

set(html_scripts
  "jquery/dist/jquery.min.js=01-jquery.min.js"
  "floatthead/dist/jquery.floatThead.min.js=02-jquery.floatThead.min.js"
  "tablesort/dist/tablesort.min.js=03-tablesort.min.js"
  "tablesort/dist/sorts/tablesort.number.min.js=04-tablesort.number.min.js")

# The Explorer-mode page: jQuery, the tree plug-in with the jQuery UI parts it needs, the table sort, and
# one skin of the tree, its images written into its style sheet.
set(explorer_scripts
  "jquery/dist/jquery.min.js=01-jquery.min.js"
  "jquery.fancytree/dist/jquery.fancytree-all-deps.min.js=02-jquery.fancytree-all-deps.min.js"
  "tablesort/dist/tablesort.min.js=03-tablesort.min.js"
  "tablesort/dist/sorts/tablesort.number.min.js=04-tablesort.number.min.js")
set(explorer_skin "jquery.fancytree/dist/skin-win8/ui.fancytree.min.css")

set(copy_commands)
foreach(folder_list "HtmlOutput;html_scripts" "ExplorerMode;explorer_scripts")
  list(GET folder_list 0 folder)
  list(GET folder_list 1 list_name)
  foreach(pair ${${list_name}})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 from)
    list(GET parts 1 to)
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/node_modules/${from}
         ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder}/${to})
    # Installed where the build copies them: the program folder's HtmlOutput or ExplorerMode.
    install(FILES ${web_dir}/node_modules/${from} DESTINATION ${AM_INSTALL_PROGRAM_FOLDER}/${folder}
            RENAME ${to})
  endforeach()
endforeach()
list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -DSRC=${web_dir}/node_modules/${explorer_skin}
     -DDST=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ExplorerMode/01-ui.fancytree.min.css
     -P ${CMAKE_SOURCE_DIR}/cmake/InlineCssImages.cmake)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ExplorerMode/01-ui.fancytree.min.css
        DESTINATION ${AM_INSTALL_PROGRAM_FOLDER}/ExplorerMode)

# The working folder must exist before the command runs (Make does not create it).
file(MAKE_DIRECTORY ${web_dir})
add_custom_command(OUTPUT ${web_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_dir} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/HtmlOutput
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ExplorerMode
  COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/package.json ${web_src}/package-lock.json ${web_dir}
  COMMAND ${NPM_EXECUTABLE} ci --ignore-scripts --no-audit --no-fund --silent
  ${copy_commands}
  # The copies are checked as the HTML writers inline them.
  COMMAND ${CMAKE_COMMAND} "-DDIRS=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/HtmlOutput\;${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ExplorerMode"
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckInlinedAssets.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${web_stamp}
  WORKING_DIRECTORY ${web_dir}
  DEPENDS ${web_src}/package.json ${web_src}/package-lock.json ${CMAKE_SOURCE_DIR}/cmake/WebScripts.cmake
          ${CMAKE_SOURCE_DIR}/cmake/InlineCssImages.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckInlinedAssets.cmake
  COMMENT "Installing the HTML listings' scripts from the npm registry")
add_custom_target(am_web_scripts ALL DEPENDS ${web_stamp})
