# The engine's tests built for Windows and run under Wine. Left out here: the tests that need a
# facility only Linux has, each named with its reason. Where the code differs on Windows,
# scripts/windows-test runs its Windows counterpart: kad-cli.exe on a Wine COM port, on a Wine
# drive letter and on a loopback socket.
set(KAD_LINUX_ONLY_TESTS
  # pseudo-terminals (the serial port, link and connection tests talk to a unit on one)
  platform/serial_port_test link/serial_link_test upload/serial_upload_test connection/serial_connection_test
  connection/serial_service_tools_test
  # the page cache and O_DIRECT (the drive tests check reads past the cache)
  platform/removable_drives_test upload/usb_update_test
  # a second process made with fork() (the lock and profile tests take the file from another process)
  platform/exclusive_lock_test platform/ini_file_test
  # the simulated unit's network client, POSIX sockets in the test itself
  platform/tcp_server_test platform/web_server_test link/ethernet_link_test upload/ethernet_upload_test
  connection/ethernet_connection_test upload/tp_package_update_test unitsim/ethernet_unit_test
  # the simulator's command line (it runs on the Linux side)
  unitsim/command_line_test
  # archives made by Info-ZIP's zip program
  platform/zip_extract_test online/package_download_test online/update_check_test updater/updater_test
  upload/write_preparation_test
)
foreach(test ${KAD_LINUX_ONLY_TESTS})
  list(FILTER KAD_TEST_SOURCES EXCLUDE REGEX "/${test}\\.cpp$")
endforeach()
