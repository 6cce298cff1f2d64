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

# The platform the updater looks for in the manifest: `<target>-<arch>-<kind>`, then
# `<target>-<arch>`. The update channel publishes Windows installers only, so by default a
# Linux build asks for `linux-<arch>`, which it does not find, and never downloads an
# installer it cannot start. A build that stands in for the Windows program sets windows,
# x86_64 and nsis.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(_zr_target windows)
  set(_zr_kind nsis)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" _zr_target)
  set(_zr_kind unknown)
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" _zr_arch)
if(_zr_arch MATCHES "^(amd64|x64)$")
  set(_zr_arch x86_64)
elseif(_zr_arch STREQUAL "arm64")
  set(_zr_arch aarch64)
endif()
set(ZR_UPDATE_TARGET "${_zr_target}" CACHE STRING "Update target named in manifest platform keys (windows, linux, darwin)")
set(ZR_UPDATE_ARCH "${_zr_arch}" CACHE STRING "Update architecture named in manifest platform keys (x86_64, aarch64, ...)")
set(ZR_INSTALLER_KIND "${_zr_kind}" CACHE STRING "Installer kind of the package: nsis, msi, deb, rpm, appimage, app or unknown")
set(_zr_installer_kinds nsis msi deb rpm appimage app unknown)
set_property(CACHE ZR_INSTALLER_KIND PROPERTY STRINGS ${_zr_installer_kinds})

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
foreach(_zr_setting ZR_UPDATE_TARGET ZR_UPDATE_ARCH)
  if(NOT ${_zr_setting} MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "${_zr_setting} must be lower-case letters, digits or _, got \"${${_zr_setting}}\"")
  endif()
endforeach()
if(NOT ZR_INSTALLER_KIND IN_LIST _zr_installer_kinds)
  message(FATAL_ERROR "ZR_INSTALLER_KIND must be one of ${_zr_installer_kinds}, got \"${ZR_INSTALLER_KIND}\"")
endif()
if(ZR_PINNED_CERT AND NOT EXISTS "${ZR_PINNED_CERT}")
  message(FATAL_ERROR "ZR_PINNED_CERT names a missing file: ${ZR_PINNED_CERT}")
endif()
