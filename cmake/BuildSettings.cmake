# Settings fixed at build time. The program never reads them at run time; a release build
# takes the deployment's values, scripts/run builds the demo configuration for tools/dev-radio.
set(ZR_RADIO_HOST "radio.zentrova.example" CACHE STRING "Radio host (AzuraCast), host[:port], reached over https")
set(ZR_MUSIC_HOST "music.zentrova.example" CACHE STRING "Music host, host[:port], reached over https")
set(ZR_WEB_HOST "www.zentrova.example" CACHE STRING "Web host (legal pages, fallback cover, update endpoint), host[:port]")
set(ZR_PUBLISHER_NAME "Zentrova Media" CACHE STRING "Publisher name shown in the info sheet")
set(ZR_APP_IDENTIFIER "example.zentrova.radio.desktop" CACHE STRING "Reverse-domain application identifier")
set(ZR_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzdERkI4MTdDQTFBMkE0MgpSV1JDS2hyS0Y3amZ4MHJtczk3emlxMHovRktES3dPUXZWQmhCaVZ2TkJkZGtBSUhRN3ZyTEVzTwo="
    CACHE STRING "Update public key: Base64 of a minisign public key text (152 characters)")
set(ZR_PINNED_CERT "" CACHE FILEPATH "Development builds only: a certificate trusted for the loopback host")
set(ZR_WEB_ROOT "${CMAKE_SOURCE_DIR}/www" CACHE PATH "Folder embedded as the page assets")

# The demo configuration: hosts, update key and pinned certificate of tools/dev-radio on
# loopback, prepared once into the build folder.
option(ZR_DEMO "Build against the local stand-in servers of tools/dev-radio" OFF)
if(ZR_DEMO AND EXISTS "${CMAKE_SOURCE_DIR}/cmake/DemoSettings.cmake")
  include("${CMAKE_SOURCE_DIR}/cmake/DemoSettings.cmake")
endif()

string(LENGTH "${ZR_UPDATE_PUBKEY}" _zr_key_length)
if(NOT _zr_key_length EQUAL 152)
  message(FATAL_ERROR "ZR_UPDATE_PUBKEY must be 152 characters of Base64, got ${_zr_key_length}")
endif()
if(ZR_PINNED_CERT AND NOT EXISTS "${ZR_PINNED_CERT}")
  message(FATAL_ERROR "ZR_PINNED_CERT names a missing file: ${ZR_PINNED_CERT}")
endif()
