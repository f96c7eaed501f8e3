# Helpers that keep every layer's CMakeLists a few lines long.
#
# tesra_layer(NAME DIRS dir... [EXCLUDE regex...] DEPS target...)
#   A static library made of every .cpp below the given folders of src/. Sources are globbed with
#   CONFIGURE_DEPENDS so adding a file needs no CMake edit. Each layer, its folders and the layers it depends on
#   are also written to <build>/tesra_layers.tsv (tesra_write_layers), which scripts/check-includes reads: an
#   include of another layer's header must follow a declared edge.
# tesra_test(NAME DIRS dir... [EXCLUDE regex...] DEPS target... [ENV var=value...] [WRAP command...])
#   One gtest binary made of every *_test.cpp below the given folders of tests/, registered as a single
#   CTest entry (a process start with a QApplication costs tens of milliseconds, so we never run one
#   process per test case).

set(TESRA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(tesra_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS L_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS L_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TESRA_WARNINGS})
  target_compile_definitions(${name} PUBLIC TESRA_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  set(layer_deps ${L_DEPS})
  list(FILTER layer_deps INCLUDE REGEX "^tesra_")
  string(JOIN "," dirs ${L_DIRS})
  string(JOIN "," excludes ${L_EXCLUDE})
  string(JOIN "," deps ${layer_deps})
  set_property(GLOBAL APPEND PROPERTY TESRA_LAYERS "${name}\t${dirs}\t${excludes}\t${deps}")
endfunction()

# Writes every layer recorded by tesra_layer, one a line: name, folders, excluded paths (regular expressions) and
# the layers it links, each list comma-separated.
function(tesra_write_layers file)
  get_property(layers GLOBAL PROPERTY TESRA_LAYERS)
  string(JOIN "\n" text ${layers})
  file(WRITE ${file} "${text}\n")
endfunction()

function(tesra_test name)
  cmake_parse_arguments(T "" "" "DIRS;EXCLUDE;DEPS;ENV;WRAP" ${ARGN})
  set(sources)
  foreach(dir IN LISTS T_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*_test.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS T_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${TESRA_WARNINGS})
  target_link_libraries(${name} PRIVATE tesra_test_support ${T_DEPS})
  # Committed sample files (a golden backup and the like) are read from the source tree.
  target_compile_definitions(${name} PRIVATE TESRA_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests")
  add_test(NAME ${name} COMMAND ${T_WRAP} $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}" TIMEOUT 900)
endfunction()
