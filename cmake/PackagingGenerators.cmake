# Read by CPack once per generator.
if(CPACK_GENERATOR STREQUAL "TGZ")
  # One top folder, installed anywhere: no prefix, and only what a user
  # without root can use (the runtime component; the udev rule stays out).
  # A single install of that component rather than a component package, so
  # that the list of the archive's files written before packing is packed too.
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 presenter_build_dir)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 presenter_project)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${presenter_build_dir};${presenter_project};runtime;/")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME "presenter-${CPACK_PACKAGE_VERSION}-linux-x86_64")
  set(CPACK_ARCHIVE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
  # The mark of a portable copy: share/presenter/portable, the list of
  # everything the archive holds.
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PortableManifest.cmake")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
