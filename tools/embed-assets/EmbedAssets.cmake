# Asset tables: every file below a web root, brotli-compressed, de-duplicated and found through
# a perfect hash, linked into a static library that defines zr::assets::embedded_table().

# zr_asset_table(<library> ROOT <dir> [OVERRIDE <key> <file>]... [EXCLUDE_NAME <name>]...
#                [EXCLUDE_KEY <key>]...)
# The table is made again whenever a file below ROOT changes, appears or goes away.
function(zr_asset_table library)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ROOT" "OVERRIDE;EXCLUDE_NAME;EXCLUDE_KEY")
  set(out "${ZR_GENERATED_DIR}/assets/${library}")
  file(MAKE_DIRECTORY "${out}")
  set(data "${out}/data.bin")
  set(asm "${out}/data.S")
  set(table "${out}/table.cpp")
  set(args --symbol ${library} --data "${data}" --assembler "${asm}" --table "${table}")
  # The glob is checked again at every build, so new and removed files count too; it also
  # notices when a missing root appears.
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_ROOT}/*")
  if(EXISTS "${ARG_ROOT}")
    list(APPEND args --root "${ARG_ROOT}")
  else()
    message(WARNING "zr_asset_table(${library}): ${ARG_ROOT} does not exist; the table is empty")
  endif()

  list(LENGTH ARG_OVERRIDE count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "zr_asset_table(${library}): OVERRIDE takes a key and a file")
  endif()
  while(ARG_OVERRIDE)
    list(POP_FRONT ARG_OVERRIDE key file)
    list(APPEND args --override "${key}" "${file}")
    list(APPEND inputs "${file}")
  endwhile()
  foreach(name IN LISTS ARG_EXCLUDE_NAME)
    list(APPEND args --exclude-name "${name}")
  endforeach()
  foreach(key IN LISTS ARG_EXCLUDE_KEY)
    list(APPEND args --exclude-key "${key}")
  endforeach()

  add_custom_command(
    OUTPUT "${data}" "${asm}" "${table}"
    COMMAND embed-assets ${args}
    DEPENDS embed-assets ${inputs}
    COMMENT "Embedding the assets of ${library}"
    VERBATIM)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${data}")
  add_library(${library} STATIC "${asm}" "${table}")
  target_link_libraries(${library} PUBLIC zr_assets)
  zr_warnings(${library})
endfunction()

# zr_page_asset_table(<library> ROOT <dir>)
# The table of a page folder: Finder metadata (.DS_Store) is build debris and stays out, and a
# page configuration template js/Config.js.in is filled with this build's hosts
# (@ZR_RADIO_HOST@, @ZR_MUSIC_HOST@) and embedded as /js/Config.js in its place.
function(zr_page_asset_table library)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ROOT" "")
  set(config_args)
  if(EXISTS "${ARG_ROOT}/js/Config.js.in")
    set(config "${CMAKE_CURRENT_BINARY_DIR}/${library}/js/Config.js")
    configure_file("${ARG_ROOT}/js/Config.js.in" "${config}" @ONLY)
    set(config_args OVERRIDE /js/Config.js "${config}" EXCLUDE_KEY /js/Config.js.in)
  endif()
  zr_asset_table(${library} ROOT "${ARG_ROOT}" EXCLUDE_NAME .DS_Store ${config_args})
endfunction()
