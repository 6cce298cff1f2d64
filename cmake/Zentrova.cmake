# Helpers shared by every CMakeLists of the project.

set(ZR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                -Woverloaded-virtual -Wimplicit-fallthrough -Werror)
set(ZR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${ZR_GENERATED_DIR}")

function(zr_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${ZR_WARNINGS}>)
endfunction()

# zr_library(name [SOURCES ...] [DEPS ...] [HEADERS_IN folder] [ONLY header ...]
#            [EXCEPT header ...])
# The library of one component: its SOURCES, and the headers of one folder (HEADERS_IN, by
# default that of the calling CMakeLists.txt), which users include by their path below src/,
# platform/ or tools/, such as "bridge/commands.h" or "shell/gtk/uri.h". Each library has an
# include folder of its own holding just those headers, so a file sees the headers of the
# libraries its target links (DEPS, and theirs in turn) and of no others: an include that its
# target does not declare fails to build. ONLY exports just the listed headers of the folder;
# EXCEPT keeps the listed ones to the library's own sources. Without SOURCES, a library of
# headers only.
function(zr_library name)
  cmake_parse_arguments(ARG "" "HEADERS_IN" "SOURCES;DEPS;ONLY;EXCEPT" ${ARGN})
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_HEADERS_IN)
    get_filename_component(folder "${ARG_HEADERS_IN}" ABSOLUTE BASE_DIR "${folder}")
  endif()
  zr_header_folder(headers ${name} "${folder}" ONLY ${ARG_ONLY} EXCEPT ${ARG_EXCEPT})
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${headers}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${headers}")
  if(ARG_EXCEPT)
    zr_header_folder(own_headers ${name}.own "${folder}" ONLY ${ARG_EXCEPT})
    target_include_directories(${name} PRIVATE "${own_headers}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zr_warnings(${name})
endfunction()

# zr_header_folder(<variable> <key> <folder> [ONLY header ...] [EXCEPT header ...])
# Makes <build>/include/<key>/<path of folder>/ with a link to each header of folder (or to
# those ONLY names, less those EXCEPT names) and stores the include folder in <variable>. The
# links are made afresh at each configure; a header added to the folder reconfigures the build.
function(zr_header_folder variable key folder)
  cmake_parse_arguments(ARG "" "" "ONLY;EXCEPT" ${ARGN})
  set(relative "")
  foreach(root src platform tools)
    file(RELATIVE_PATH candidate "${CMAKE_SOURCE_DIR}/${root}" "${folder}")
    if(NOT candidate MATCHES "^\\.\\.")
      set(relative "${candidate}")
      break()
    endif()
  endforeach()
  if(relative STREQUAL "")
    message(FATAL_ERROR "zr_header_folder: ${folder} is not a component folder below src/, platform/ or tools/")
  endif()
  if(ARG_ONLY)
    set(headers ${ARG_ONLY})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${folder}" "${folder}/*.h")
  endif()
  if(ARG_EXCEPT)
    list(REMOVE_ITEM headers ${ARG_EXCEPT})
  endif()
  set(include "${CMAKE_BINARY_DIR}/include/${key}")
  file(REMOVE_RECURSE "${include}")
  file(MAKE_DIRECTORY "${include}/${relative}")
  foreach(header ${headers})
    if(NOT EXISTS "${folder}/${header}")
      message(FATAL_ERROR "zr_header_folder: ${folder}/${header} does not exist")
    endif()
    file(CREATE_LINK "${folder}/${header}" "${include}/${relative}/${header}" SYMBOLIC)
  endforeach()
  set(${variable} "${include}" PARENT_SCOPE)
endfunction()

# Every native test binary: `cmake --build <dir> --target native_tests` builds what
# `ctest -L native` runs.
add_custom_target(native_tests)
# The native tests where threads meet: what a ThreadSanitizer build (ZR_TSAN) runs.
add_custom_target(thread_tests)

# zr_native_test(name SOURCES ... [DEPS ...] [LABELS ...] [ENVIRONMENT ...] [THREADS])
# A GoogleTest binary under tests/native, registered with ctest as one test per case. THREADS:
# its cases are where threads meet; in a ZR_TSAN build they are labelled "threads" alone (a
# list of labels does not survive test discovery whole) and thread_tests builds them.
function(zr_native_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/native")
  zr_warnings(${name})
  # Lists inside PROPERTIES would split into property names, so escape their separators.
  string(REPLACE ";" "\\;" labels "native;${ARG_LABELS}")
  if(ZR_TSAN AND ARG_THREADS)
    set(labels threads)
  endif()
  set(environment ${ARG_ENVIRONMENT} ${ZR_SANITIZER_ENVIRONMENT})
  string(REPLACE ";" "\\;" environment "${environment}")
  add_dependencies(native_tests ${name})
  if(ARG_THREADS)
    add_dependencies(thread_tests ${name})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}"
    DISCOVERY_TIMEOUT 30)
endfunction()

# zr_node_test_files(prefix GLOB pattern TIMEOUT seconds [RESOURCE_LOCK lock] [ENVIRONMENT ...])
# One ctest `<prefix>_<name>` per `node --test` file matching GLOB, named after the file (dashes
# as underscores) and labelled "e2e"; "<name>" in ENVIRONMENT stands for that name.
function(zr_node_test_files prefix)
  cmake_parse_arguments(ARG "" "GLOB;TIMEOUT;RESOURCE_LOCK" "ENVIRONMENT" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${ARG_GLOB}")
  foreach(test_file ${tests})
    get_filename_component(name "${test_file}" NAME)
    string(REGEX REPLACE "\\.test\\.js$" "" name "${name}")
    string(REPLACE "-" "_" name "${name}")
    string(REPLACE "<name>" "${name}" environment "${ARG_ENVIRONMENT}")
    add_test(NAME ${prefix}_${name}
      COMMAND ${NODE_EXECUTABLE} --test --test-reporter=spec "${test_file}"
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
    set_tests_properties(${prefix}_${name} PROPERTIES
      LABELS "e2e" TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK "${ARG_RESOURCE_LOCK}"
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# zr_embed_file(target NAME symbol FILE path)
# Links the bytes of FILE into target without a C array: an assembler .incbin behind
# `std::string_view zr::embedded::<symbol>()`, declared in the generated "embedded/<symbol>.h"
# that target and the targets linking it include.
function(zr_embed_file target)
  cmake_parse_arguments(ARG "" "NAME;FILE" "" ${ARGN})
  set(asm "${ZR_GENERATED_DIR}/embed_${ARG_NAME}.S")
  set(cpp "${ZR_GENERATED_DIR}/embed_${ARG_NAME}.cpp")
  file(WRITE "${asm}.in"
    "    .section .rodata\n"
    "    .global zr_blob_${ARG_NAME}\n"
    "    .global zr_blob_${ARG_NAME}_end\n"
    "    .balign 16\n"
    "zr_blob_${ARG_NAME}:\n"
    "    .incbin \"${ARG_FILE}\"\n"
    "zr_blob_${ARG_NAME}_end:\n"
    "    .byte 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  file(WRITE "${cpp}.in"
    "#include \"embedded/${ARG_NAME}.h\"\n#include <cstddef>\n"
    "extern \"C\" const char zr_blob_${ARG_NAME}[];\n"
    "extern \"C\" const char zr_blob_${ARG_NAME}_end[];\n"
    "namespace zr::embedded {\n"
    "std::string_view ${ARG_NAME}() {\n"
    "    return {zr_blob_${ARG_NAME}, static_cast<std::size_t>(zr_blob_${ARG_NAME}_end - zr_blob_${ARG_NAME})};\n"
    "}\n}  // namespace zr::embedded\n")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  configure_file("${cpp}.in" "${cpp}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${ARG_FILE}")
  target_sources(${target} PRIVATE "${asm}" "${cpp}")
  get_filename_component(file_name "${ARG_FILE}" NAME)
  zr_embed_declaration(${target} ${ARG_NAME} "The bytes of ${file_name}, built into the program.")
endfunction()

# zr_embed_optional_file(target NAME symbol FILE path)
# As zr_embed_file, but `zr::embedded::<symbol>()` answers an empty view when FILE is empty or
# names no file; a FILE that appears later is noticed by the next build.
function(zr_embed_optional_file target)
  cmake_parse_arguments(ARG "" "NAME;FILE" "" ${ARGN})
  set(found "")
  if(ARG_FILE)
    file(GLOB found CONFIGURE_DEPENDS "${ARG_FILE}")
  endif()
  if(found)
    zr_embed_file(${target} NAME ${ARG_NAME} FILE "${found}")
  else()
    set(cpp "${ZR_GENERATED_DIR}/embed_${ARG_NAME}.cpp")
    file(CONFIGURE OUTPUT "${cpp}" CONTENT
      "#include \"embedded/${ARG_NAME}.h\"\nnamespace zr::embedded {\nstd::string_view ${ARG_NAME}() { return {}; }\n}\n")
    target_sources(${target} PRIVATE "${cpp}")
    zr_embed_declaration(${target} ${ARG_NAME} "Empty: this build has no file to embed here.")
  endif()
endfunction()

# The generated header "embedded/<name>.h" of an embedded file, on the include path of target
# and of the targets that link it.
function(zr_embed_declaration target name summary)
  set(include "${ZR_GENERATED_DIR}/embedded/${target}")
  string(CONCAT header
    "#pragma once\n// Generated by zr_embed_file. ${summary}\n\n#include <string_view>\n\n"
    "namespace zr::embedded {\n\nstd::string_view ${name}();\n\n}  // namespace zr::embedded\n")
  file(CONFIGURE OUTPUT "${include}/embedded/${name}.h" CONTENT "${header}")
  target_include_directories(${target} PUBLIC "${include}")
endfunction()

# Adds every listed subdirectory that has a CMakeLists.txt of its own.
macro(zr_add_subdirectories)
  foreach(_zr_dir ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_zr_dir}/CMakeLists.txt")
      add_subdirectory(${_zr_dir})
    endif()
  endforeach()
endmacro()
