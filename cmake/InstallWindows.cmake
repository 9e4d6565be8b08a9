# The Windows packages (`make windows-package`), both from the programs this build makes: a
# per-user NSIS installer, and a portable .zip that carries the portable marker. Built with every
# Windows build, so that the installer test under Wine always finds them current.

find_program(OTA_MAKENSIS makensis)
find_program(OTA_ZIP zip)
if(NOT OTA_MAKENSIS OR NOT OTA_ZIP)
  message(STATUS "The Windows packages need makensis and zip (scripts/install-deps installs nsis and zip)")
  return()
endif()

set(OTA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
set(OTA_INSTALLER ${OTA_PACKAGE_DIR}/ota-downloader-${PROJECT_VERSION}-setup.exe)
set(OTA_PORTABLE_NAME ota-downloader-${PROJECT_VERSION}-portable)
set(OTA_PORTABLE_ZIP ${OTA_PACKAGE_DIR}/${OTA_PORTABLE_NAME}.zip)
set(OTA_NSIS_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi)

add_custom_command(
  OUTPUT ${OTA_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OTA_PACKAGE_DIR}
  COMMAND ${OTA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DPUBLISHER=${OTA_VENDOR} -DCOPYRIGHT=${OTA_COPYRIGHT}
          -DPROGRAMS=${PROJECT_BINARY_DIR} -DICON=${PROJECT_SOURCE_DIR}/resources/images/app.ico
          -DOUTFILE=${OTA_INSTALLER} ${OTA_NSIS_SCRIPT}
  DEPENDS ota-downloader ota-downloader-console ${OTA_NSIS_SCRIPT}
  COMMENT "Building the Windows installer"
  VERBATIM)

# The zip holds one folder; the text files get Windows line ends (zip -l).
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY)
set(OTA_PORTABLE_TREE ${OTA_PACKAGE_DIR}/portable/${OTA_PORTABLE_NAME})
add_custom_command(
  OUTPUT ${OTA_PORTABLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${OTA_PACKAGE_DIR}/portable ${OTA_PORTABLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${OTA_PORTABLE_TREE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ota-downloader> $<TARGET_FILE:ota-downloader-console>
          ${PROJECT_BINARY_DIR}/packaging/README.txt ${PROJECT_SOURCE_DIR}/packaging/${OTA_PORTABLE_MARKER}
          ${OTA_PORTABLE_TREE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${OTA_PACKAGE_DIR}/portable ${OTA_ZIP} -q -X -l ${OTA_PORTABLE_ZIP}
          ${OTA_PORTABLE_NAME}/README.txt ${OTA_PORTABLE_NAME}/${OTA_PORTABLE_MARKER}
  COMMAND ${CMAKE_COMMAND} -E chdir ${OTA_PACKAGE_DIR}/portable ${OTA_ZIP} -q -X ${OTA_PORTABLE_ZIP}
          ${OTA_PORTABLE_NAME}/ota-downloader.exe ${OTA_PORTABLE_NAME}/ota-downloader.com
  DEPENDS ota-downloader ota-downloader-console ${PROJECT_BINARY_DIR}/packaging/README.txt
          ${PROJECT_SOURCE_DIR}/packaging/${OTA_PORTABLE_MARKER}
  COMMENT "Building the portable Windows zip"
  VERBATIM)

add_custom_target(windows_package ALL DEPENDS ${OTA_INSTALLER} ${OTA_PORTABLE_ZIP})
