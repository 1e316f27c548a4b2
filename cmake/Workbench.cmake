# Helpers shared by every deliverable's CMakeLists.txt.

# All extension modules land in one folder, so that PYTHONPATH=<build>/python imports them.
set(WB_PYTHON_DIR ${CMAKE_BINARY_DIR}/python)
file(MAKE_DIRECTORY ${WB_PYTHON_DIR})

# Environment for tests that load the modules into the real interpreter.
set(WB_PYTEST_ENV "PYTHONPATH=${WB_PYTHON_DIR}" "PYTHONDONTWRITEBYTECODE=1")
if(WB_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE _wb_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE _wb_ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The interpreter itself is not built with the sanitizers: it gets their runtime preloaded.
  # Its own allocations are never freed at exit, so leak checks run in the C++ unit tests only.
  list(APPEND WB_PYTEST_ENV
       "LD_PRELOAD=${_wb_asan}:${_wb_ubsan}"
       "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"
       "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# wb_python_module(<name> SOURCES ... [LIBRARIES ...])
# Builds the extension module <name> (entry point PyInit_<name>) into ${WB_PYTHON_DIR}.
function(wb_python_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  Python3_add_library(${name} MODULE WITH_SOABI ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${WB_PYTHON_DIR}
    PREFIX "")
endfunction()

# wb_gtest(<name> SOURCES ... [LIBRARIES ...])
function(wb_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# wb_pytest(<name> <directory-or-file> [DEPENDS module...] [ENV VAR=value...])
# Runs pytest on <directory-or-file> with the interpreter the modules are built for.
function(wb_pytest name path)
  cmake_parse_arguments(ARG "" "" "ENV" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${path})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${WB_PYTEST_ENV};${ARG_ENV}"
    TIMEOUT 900)
endfunction()
