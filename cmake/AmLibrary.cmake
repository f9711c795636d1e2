# am_add_library(NAME [EXCLUDE name...] [DEPS ...]): a static library of every .cpp in the current folder
# and its sub-folders (main.cpp and the files or sub-folders named in EXCLUDE left out). A folder without sources yet
# becomes an interface library, so that targets can link it already.
function(am_add_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}(/|$)")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC am_includes ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE am_includes ${ARG_DEPS})
  endif()
endfunction()

# am_add_test_folder(NAME DEPS...): one GoogleTest executable of every *_test.cpp and *_helpers.cpp in
# tests/NAME and its sub-folders.
function(am_add_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_helpers.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    AM_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    AM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    AM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_${name} am_resources)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
