# kasolka_library(NAME SOURCES ... LIBS ...)
# A subsystem library: one per folder under src/, linked by the program,
# the tests and the benchmarks.
function(kasolka_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# kasolka_test(NAME SOURCES ... LIBS ...)
# One QtTest program, run by CTest on the offscreen platform. Its data root,
# per-user store and program folder point into the build folder, so no test
# touches the user's own; tests that need a clean state make their own.
function(kasolka_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen;XDG_RUNTIME_DIR=set:${CMAKE_BINARY_DIR}/xdg-runtime;KASOLKA_DATA_ROOT=set:${CMAKE_BINARY_DIR}/test-home/${name}/data;KASOLKA_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/test-home/${name}/config;KASOLKA_PROGRAM_DIR=set:${CMAKE_BINARY_DIR}/test-home/${name}/program"
    TIMEOUT 300)
endfunction()

# kasolka_test_on_postgresql(NAME)
# Runs the test program NAME once more with its companies in a throw-away
# PostgreSQL server the program starts for itself (KASOLKA_TEST_ENGINE).
function(kasolka_test_on_postgresql name)
  add_test(NAME ${name}_postgresql COMMAND ${name})
  set_tests_properties(${name}_postgresql PROPERTIES
    ENVIRONMENT_MODIFICATION "KASOLKA_TEST_ENGINE=set:postgresql;QT_QPA_PLATFORM=set:offscreen;XDG_RUNTIME_DIR=set:${CMAKE_BINARY_DIR}/xdg-runtime;KASOLKA_DATA_ROOT=set:${CMAKE_BINARY_DIR}/test-home/${name}_postgresql/data;KASOLKA_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/test-home/${name}_postgresql/config;KASOLKA_PROGRAM_DIR=set:${CMAKE_BINARY_DIR}/test-home/${name}_postgresql/program"
    TIMEOUT 300)
endfunction()
