# cmake -DBUILD_DIR=<build> -P build_probes.cmake
function(build_probe target result_var output_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(probe IN ITEMS "undeclared_library;toml/toml.h" "private_dependency;base/utf8.h"
                       "foreign_detail;fileset/detail/file_rules.h")
  list(GET probe 0 name)
  list(GET probe 1 header)
  build_probe(vossik_probe_${name} result output)
  string(REPLACE "." "\\." header_pattern "${header}")
  # GCC: "<header>: No such file or directory"; Clang: "'<header>' file not found".
  if(result EQUAL 0)
    string(APPEND failures "probe ${name} built, but ${header} should not have been found\n")
  elseif(NOT output MATCHES "${header_pattern}'?:? (No such file or directory|file not found)")
    string(APPEND failures "probe ${name} failed, but not for ${header}:\n${output}\n")
  endif()
endforeach()

build_probe(vossik_probe_declared result output)
if(NOT result EQUAL 0)
  string(APPEND failures "the control probe, including only what it may, failed:\n${output}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every probe failed or built as it should")
