# The demo configuration: the build talks to tools/dev-radio on loopback. The stand-in's state
# (CA, server certificate, update key pair, audio loops) is prepared once into the build folder
# and reused by every later configure, so the key and the certificate built in stay valid.
find_program(NODE_EXECUTABLE node REQUIRED)
set(ZR_DEMO_PORT_OFFSET 0 CACHE STRING "Shift of the dev-radio ports of tools/dev-radio/ports.json for this build")
set(ZR_DEMO_STATE "${CMAKE_BINARY_DIR}/dev-radio")

execute_process(
  COMMAND "${NODE_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/dev-radio/prepare.js"
          --state "${ZR_DEMO_STATE}" --port-offset "${ZR_DEMO_PORT_OFFSET}"
  OUTPUT_VARIABLE _zr_demo_settings
  ERROR_VARIABLE _zr_demo_log
  RESULT_VARIABLE _zr_demo_result)
if(NOT _zr_demo_result EQUAL 0)
  message(FATAL_ERROR "Preparing tools/dev-radio failed:\n${_zr_demo_log}")
endif()
if(_zr_demo_log)
  message(STATUS "${_zr_demo_log}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/tools/dev-radio/ports.json" "${CMAKE_SOURCE_DIR}/tools/dev-radio/prepare.js")

# Normal variables: they override the cache defaults of BuildSettings.cmake for this build.
string(JSON ZR_RADIO_HOST GET "${_zr_demo_settings}" radioHost)
string(JSON ZR_MUSIC_HOST GET "${_zr_demo_settings}" musicHost)
string(JSON ZR_WEB_HOST GET "${_zr_demo_settings}" webHost)
string(JSON ZR_UPDATE_PUBKEY GET "${_zr_demo_settings}" updatePubkey)
string(JSON ZR_PINNED_CERT GET "${_zr_demo_settings}" pinnedCert)
message(STATUS "Demo hosts: radio ${ZR_RADIO_HOST}, music ${ZR_MUSIC_HOST}, web ${ZR_WEB_HOST}")
