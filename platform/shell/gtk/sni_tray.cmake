# The StatusNotifierItem tray that the GTK backend's create_tray builds.
zr_library(zr_sni_tray
  SOURCES gtk/sni_menu.cpp gtk/sni_pixmap.cpp gtk/sni_tray.cpp
  DEPS zr_shell_api zr_gdbus PkgConfig::DBUSMENU
  HEADERS_IN gtk)
zr_embed_file(zr_sni_tray NAME status_notifier_item_xml
  FILE "${CMAKE_CURRENT_SOURCE_DIR}/gtk/status_notifier_item.xml")

zr_native_test(sni_tray_test
  SOURCES "${CMAKE_SOURCE_DIR}/tests/native/sni_tray_test.cpp"
          "${CMAKE_SOURCE_DIR}/tests/native/private_bus.cpp"
  DEPS zr_sni_tray zr_shell_testing)
target_compile_definitions(sni_tray_test PRIVATE ZR_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
