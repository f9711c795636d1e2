include(${CMAKE_CURRENT_LIST_DIR}/AmGlob.cmake)

# am_include_root(TARGET SCOPE [FOLDER folder]): gives TARGET an include folder of its own,
# <build>/include/TARGET, holding one symbolic link named like FOLDER (default: the current folder, relative to
# the repository root) to that folder of the repository. "engine/db/ListingDb.h" is then found through the
# include folder of am_engine_db, and only there: a target sees the headers of its own folder and of the
# targets it links, whose include folders are PUBLIC.
function(am_include_root target scope)
  cmake_parse_arguments(ARG "" "FOLDER" "" ${ARGN})
  if(NOT ARG_FOLDER)
    file(RELATIVE_PATH ARG_FOLDER ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${ARG_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${ARG_FOLDER} ${root}/${ARG_FOLDER} RESULT failed SYMBOLIC)
  if(failed)
    message(FATAL_ERROR "Cannot link ${root}/${ARG_FOLDER} to ${CMAKE_SOURCE_DIR}/${ARG_FOLDER}: ${failed}")
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# am_add_library(NAME [EXCLUDE name...] [DEPS ...]): a static library of every .cpp in the current folder
# and its sub-folders (main.cpp and the files or sub-folders named in EXCLUDE left out). A folder without sources yet
# becomes an interface library, so that targets can link it already. Its sources include from its own folder
# and from the libraries of DEPS (and theirs), nothing else: see am_include_root.
function(am_add_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  am_glob(sources RECURSE FOLDER ${CMAKE_CURRENT_SOURCE_DIR} PATTERNS *.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}(/|$)")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    am_include_root(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC am_definitions ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    am_include_root(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE am_definitions ${ARG_DEPS})
  endif()
endfunction()

# am_add_test_folder(NAME DEPS...): one GoogleTest executable of every *_test.cpp and *_helpers.cpp in
# tests/NAME and its sub-folders, whose main gives the tests a home folder of their own (am_test_main).
function(am_add_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  am_glob(sources RECURSE FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/${name} PATTERNS *_test.cpp *_helpers.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE am_includes ${ARG_DEPS} GTest::gtest am_test_main)
  target_compile_definitions(test_${name} PRIVATE
    AM_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    AM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    AM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_${name} am_resources)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
