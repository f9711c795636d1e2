# The HTML manuals (English, and German through German.lng), their option tables filled from the built
# window's Reference.ini, and the man page, made from the program's own --help.
find_program(AM_HELP2MAN help2man REQUIRED)
set(am_manuals)
foreach(manual Ambrelon Ambrelon-de)
  set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${manual}.html)
  set(language)
  if(manual STREQUAL "Ambrelon-de")
    set(language ${CMAKE_SOURCE_DIR}/resources/German.lng)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make_manual.py
            ${CMAKE_SOURCE_DIR}/docs/manual/${manual}.html.in ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Reference.ini
            ${out} ${language}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_manual.py ${CMAKE_SOURCE_DIR}/docs/manual/${manual}.html.in
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Reference.ini ${language}
    COMMENT "Writing the manual ${manual}.html")
  list(APPEND am_manuals ${out})
endforeach()
set(am_man_page ${CMAKE_BINARY_DIR}/ambrelon.1)
add_custom_command(OUTPUT ${am_man_page}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          ${AM_HELP2MAN} --no-info --no-discard-stderr -N --version-string=${PROJECT_VERSION}
          --include ${CMAKE_SOURCE_DIR}/docs/manual/ambrelon.h2m -o ${am_man_page} $<TARGET_FILE:ambrelon>
  DEPENDS ambrelon ${CMAKE_SOURCE_DIR}/docs/manual/ambrelon.h2m
  COMMENT "Writing the man page ambrelon.1")
add_custom_target(am_manual ALL DEPENDS ${am_manuals} ${am_man_page})
add_dependencies(am_manual am_reference_ini)
install(FILES ${am_manuals} DESTINATION ${AM_INSTALL_PROGRAM_FOLDER})
install(FILES ${am_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
