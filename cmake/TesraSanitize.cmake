# TESRA_SANITIZE: a comma list of sanitizers ("address,undefined", "thread", ...) every target is built with.
#
# Reports must fail the run: AddressSanitizer stops at its first report by itself; UndefinedBehaviorSanitizer
# stays recoverable in the compiled code (a non-recoverable check ignores suppressions) and is stopped by
# halt_on_error, which every sanitized program asks for through tests/sanitizers/default_options.cpp. The
# suppression files beside it hold the findings inside Qt, SQLite and system libraries, one reason each.

set(TESRA_SANITIZE "" CACHE STRING "Sanitizers every target is built with, e.g. address,undefined or thread")

function(tesra_sanitize_setup)
  if(NOT TESRA_SANITIZE)
    return()
  endif()
  string(REPLACE "," ";" wanted "${TESRA_SANITIZE}")
  set(known address undefined thread leak)
  foreach(s IN LISTS wanted)
    if(NOT s IN_LIST known)
      message(FATAL_ERROR "TESRA_SANITIZE: unknown sanitizer '${s}' (known: ${known})")
    endif()
  endforeach()
  if("thread" IN_LIST wanted AND ("address" IN_LIST wanted OR "leak" IN_LIST wanted))
    message(FATAL_ERROR "TESRA_SANITIZE: thread cannot be combined with address or leak")
  endif()
  set(flags -fsanitize=${TESRA_SANITIZE} -fno-omit-frame-pointer)
  add_compile_options(${flags})
  add_link_options(${flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # gcc's flow analysis sees through the instrumentation badly and reports uninitialised reads that cannot
    # happen (in Qt's containers inside std::variant); the plain build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  message(STATUS "Sanitizers: ${TESRA_SANITIZE}")
endfunction()

# Gives every executable below `dir` the sanitizers' default options, so a test binary run by hand, or a
# program a test starts as a child, reports and stops exactly as under ctest (the *_OPTIONS variables still win).
function(tesra_sanitize_executables dir)
  if(NOT TESRA_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/sanitizers/default_options.cpp)
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/tests/sanitizers/default_options.cpp TARGET_DIRECTORY ${target}
                   APPEND PROPERTY COMPILE_DEFINITIONS TESRA_SANITIZER_DIR="${PROJECT_SOURCE_DIR}/tests/sanitizers")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tesra_sanitize_executables(${sub})
  endforeach()
endfunction()
