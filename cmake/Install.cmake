# Installs the program as a desktop application (the executable, its desktop entry, icons,
# AppStream metainfo and man page under the usual GNU folders) and describes the Debian package
# that `cpack` builds from the same install rules.

include(GNUInstallDirs)

# The folders the install makes are rwxr-xr-x whatever the builder's umask, as Debian wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One id names the desktop entry, the icon and the metainfo, so that menus, software centres and
# the window all find each other.
set(OTA_APP_ID "io.github.otadownloader.OtaDownloader")

set(OTA_SCREENSHOT_URL
    "https://raw.githubusercontent.com/otadownloader/ota-downloader/main/docs/screenshot.png"
    CACHE STRING "Published address of docs/screenshot.png, shown by software centres")
set(OTA_PACKAGE_MAINTAINER "OTA Downloader developers <ota-downloader@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS ota-downloader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/data/${OTA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icons are drawn by resources/draw_images.py; each size goes to its own hicolor folder under
# the application id.
set(OTA_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size IN LISTS OTA_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/images/icon-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${OTA_APP_ID}.png)
endforeach()

# The home page and the screenshot address are build settings, so the metainfo is filled in here.
configure_file(${PROJECT_SOURCE_DIR}/data/${OTA_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/data/${OTA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/data/${OTA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian ships manual pages compressed; -n keeps the name and time stamp out of the archive, so
# the same page always gives the same bytes.
find_program(OTA_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/data/ota-downloader.1.gz
  COMMAND ${OTA_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/data/ota-downloader.1
          > ${PROJECT_BINARY_DIR}/data/ota-downloader.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/ota-downloader.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(ota_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/data/ota-downloader.1.gz)
# The install step copies the compressed page, so building only the program must make it too
# (`cmake --build build --target ota-downloader`, then `cmake --install build`).
add_dependencies(ota-downloader ota_man_page)
install(FILES ${PROJECT_BINARY_DIR}/data/ota-downloader.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package's documentation: the copyright in Debian's machine-readable format and a Debian
# changelog, whose entry names the package's version and maintainer as its control data does.
# The package is not a Debian-native one (its version has a Debian revision after the program's
# own), so the changelog takes the name Debian gives the packaging's changelog.
set(OTA_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the package, after the program's version")
set(OTA_DEBIAN_VERSION ${PROJECT_VERSION}-${OTA_DEBIAN_REVISION})
set(OTA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/ota-downloader)
# The changelog entry is dated by SOURCE_DATE_EPOCH when the builder sets it, else by the time of
# the commit the tree is at, so that the same tree always gives the same package.
set(ota_changelog_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(ota_changelog_epoch STREQUAL "")
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE ota_changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
endif()
if(ota_changelog_epoch MATCHES "^[0-9]+$")
  set(ota_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${ota_changelog_epoch})
  string(TIMESTAMP OTA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${ota_saved_epoch}")
else()
  string(TIMESTAMP OTA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
# The JSON library is compiled into the program; its copyright paragraph names the version used.
file(STRINGS ${OTA_JSON_INCLUDE_DIR}/nlohmann/json.hpp ota_json_version_line
     REGEX "version [0-9]+\\.[0-9]+\\.[0-9]+" LIMIT_COUNT 1)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" OTA_JSON_VERSION "${ota_json_version_line}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND ${OTA_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
          > ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(ota_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_dependencies(ota-downloader ota_changelog)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
              ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${OTA_DOC_DIR})
# lintian reads the tags this package explains from here; each carries a comment saying why.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ota-downloader)

# --- the Debian package (`make package`) ---------------------------------------------------------

# The package's version is the one `ota-downloader --version` prints, and the Debian revision.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${OTA_DEBIAN_REVISION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ota-downloader)
set(CPACK_PACKAGE_VENDOR "OTA Downloader developers")
set(CPACK_PACKAGE_CONTACT ${OTA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The debugging information stays in the build; the package carries a stripped program.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "fetch BlackBerry over-the-air applications for an offline install")
# CPack puts the summary on the Description line itself; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Blackberry OTA Downloader fetches a BlackBerry over-the-air application from
the web: its .jad descriptor and every .cod module the descriptor lists. It
checks each module as it arrives and stores the package in a folder named
after the application, with an .alx loader file for a desktop install.
.
A window shows the application's name, description and stored files; a
batch mode downloads a list of addresses without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OTA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${OTA_HOME_URL})
# dpkg-shlibdeps reads the libraries the program links (Qt, libcurl, the C++ runtime) and writes
# the Depends line with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
