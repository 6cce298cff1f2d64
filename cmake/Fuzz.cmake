# zr_fuzz_target(name SOURCES ... [LIBS ...] CORPUS folder)
# A libFuzzer target `name` over SOURCES (the target file first), built with clang whatever the
# project's compiler, under AddressSanitizer and UndefinedBehaviorSanitizer, and the ctest of the
# same name that runs it for 20 s from the seed corpus in CORPUS (labelled "fuzz"). Nothing when
# clang is missing. A longer run by hand: build/<dir>/<name>/<name> -max_total_time=300 <corpus>.
function(zr_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  find_program(ZR_CLANGXX NAMES clang++ clang++-14)
  if(NOT ZR_CLANGXX)
    return()
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(flags -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all
      "-I${CMAKE_SOURCE_DIR}/src" "-I${CMAKE_SOURCE_DIR}/platform")
  # The ownership helpers are GLib's.
  foreach(dir ${GOBJECT_INCLUDE_DIRS})
    list(APPEND flags "-isystem${dir}")
  endforeach()
  set(objects)
  foreach(source ${ARG_SOURCES})
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
    file(RELATIVE_PATH object "${CMAKE_SOURCE_DIR}" "${path}")
    string(REPLACE "/" "_" object "${object}")
    set(object "${dir}/${object}.o")
    add_custom_command(OUTPUT "${object}"
      COMMAND "${ZR_CLANGXX}" ${flags} -fsanitize=fuzzer-no-link -MD -MF "${object}.d"
              -c "${path}" -o "${object}"
      DEPENDS "${path}" DEPFILE "${object}.d"
      COMMENT "Compiling ${source} for ${name}" VERBATIM)
    list(APPEND objects "${object}")
  endforeach()
  add_custom_command(OUTPUT "${dir}/${name}"
    COMMAND "${ZR_CLANGXX}" ${flags} -fsanitize=fuzzer ${objects} -o "${dir}/${name}" ${ARG_LIBS}
    DEPENDS ${objects} COMMENT "Linking the fuzz target ${name}" VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${dir}/${name}")
  file(MAKE_DIRECTORY "${dir}/corpus")
  add_test(NAME ${name}
    COMMAND "${dir}/${name}" -max_total_time=20 -timeout=10 -rss_limit_mb=2048
            "${dir}/corpus" "${ARG_CORPUS}")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
