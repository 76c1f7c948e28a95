# Installation in the standard tree and the Debian package.
#   cmake --install build --prefix /usr          the files below under /usr
#   cpack --config build/CPackConfig.cmake       build/kestrix_<version>_<arch>.deb
include(GNUInstallDirs)

set(KX_APP_ID org.kestrix.Kestrix)
set(KX_DATA ${CMAKE_SOURCE_DIR}/data)
set(KX_GEN ${CMAKE_BINARY_DIR}/install-data)
set(KX_ICON_SIZES 16 22 24 32 48 64 128 256)

find_program(GZIP gzip REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# Manual pages and the package changelog, compressed as Debian installs them.
set(kx_gz_files)
foreach(page kestrix.1 kestrix-cli.1)
  add_custom_command(OUTPUT ${KX_GEN}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_GEN}
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${KX_GEN}/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND kx_gz_files ${KX_GEN}/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${KX_GEN}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_GEN}
  COMMAND ${GZIP} -9n -c ${KX_DATA}/debian/changelog > ${KX_GEN}/changelog.gz
  DEPENDS ${KX_DATA}/debian/changelog VERBATIM)

# The icon at the fixed sizes of the hicolor theme, rendered from the SVG.
set(kx_icon_files)
foreach(size ${KX_ICON_SIZES})
  set(png ${KX_GEN}/icons/${size}/${KX_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KX_GEN}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${KX_DATA}/kestrix.svg
    DEPENDS ${KX_DATA}/kestrix.svg VERBATIM)
  list(APPEND kx_icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(install-data ALL DEPENDS ${kx_gz_files} ${KX_GEN}/changelog.gz ${kx_icon_files})

install(TARGETS kestrix kestrix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KX_DATA}/${KX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KX_DATA}/${KX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KX_DATA}/kestrix.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KX_APP_ID}.svg)
install(FILES ${kx_gz_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KX_DATA}/kestrix-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kestrix-cli)
install(FILES ${KX_DATA}/debian/copyright ${KX_GEN}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrix)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrix developers")
set(CPACK_PACKAGE_CONTACT "The Kestrix developers <support@kestrix.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kestrix developers <support@kestrix.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrix.example.org")
# The Qt libraries (and the window's platform plugin, which comes with Qt's GUI
# library) follow from the binaries' own links; besides them Kestrix starts
# PuTTY's transfer tools and draws its toolbar with the Adwaita icon theme.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "putty-tools, adwaita-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration of a FreeSWITCH telephone system")
# The synopsis is the summary above; CPack indents the lines below and turns
# the empty line into the paragraph separator.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrix edits the users (phones), trunks, dialplan entries, call groups,
inbound and outbound routes and global settings of a small-business
telephone system whose calls run on FreeSWITCH on a separate Linux server.
It writes the engine's configuration files, sends the changed ones to the
server over SSH with PuTTY's psftp and plink, and makes the engine reload.

The package holds the desktop application (kestrix) and the command-line
tool (kestrix-cli) with its manual page and bash completion.")
include(CPack)
