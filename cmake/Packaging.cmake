# The Debian package and the portable archive, both made by CPack from the
# same install rules:
#   cpack -G DEB   presenter_<version>_<arch>.deb, everything under /usr
#                  and the udev rule in /usr/lib/udev/rules.d
#   cpack -G TGZ   presenter-<version>-linux-<arch>.tar.gz, one top folder
#                  holding bin/presenter and share/, which a portable copy
#                  installs as its update; the udev rule needs root and stays out
set(PRESENTER_VERSION_TEXT "${PROJECT_VERSION}.${PRESENTER_BUILD_NUMBER}")

# Debian's documentation files: the copyright, and the changelog gzipped
# reproducibly, as the policy wants them.
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/com.orvalis.presenter.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME presenter)
set(CPACK_PACKAGE_VERSION ${PRESENTER_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "${PRESENTER_MAKER_NAME}")
set(CPACK_PACKAGE_CONTACT "${PRESENTER_MAKER_NAME} <${PRESENTER_MAKER_MAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PRESENTER_MAKER_SITE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the wireless presentation remote")
set(CPACK_PACKAGE_DESCRIPTION "Spotlight, magnifier and digital laser that follow the remote,\n\
a black screen with a presentation timer or the QR code of a shared file,\n\
free-hand markup, the remote's custom keys, and warnings for a low battery\n\
and a remote left behind. The udev rule lets the user at the seat open the\n\
receiver without root.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Plugins are loaded, not linked: the logo of a shared file is a TIFF.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PRESENTER_MAKER_NAME} <${PRESENTER_MAKER_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xcompmgr | picom | compton")

# Settings that differ by generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingGenerators.cmake)
include(CPack)
