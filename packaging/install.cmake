# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder, or tools/package.sh).
set(CMAKE_INSTALL_DOCDIR share/doc/kalve)
include(GNUInstallDirs)

install(TARGETS VELDRAN MORVISK kalve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(man_pages "")
foreach(page kalve VELDRAN MORVISK)
  set(page_gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.1 > ${page_gz}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.1 VERBATIM)
  list(APPEND man_pages ${page_gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documentation: the README, the copyright and licence texts, the changelog.
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})
install(FILES README.md packaging/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The desktop's habits: the three kinds of screen file as MIME types, and an entry for each that
# opens it in kalve's window with the view its kind takes (SCREEN 8 in its 256 colours).
install(FILES packaging/kalve-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kalve.xml)
foreach(kind "5;-5" "7;-7" "8;-9")
  list(GET kind 0 screen)
  list(GET kind 1 option)
  configure_file(packaging/kalve.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/applications/kalve-sc${screen}.desktop @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/applications/kalve-sc${screen}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalve)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kalve project maintainers <maintainers@kalve.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MSX2 screen image viewer and converters, as on a DOS/V PC")
# CPack starts every line with the space Debian wants; "." stands for an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kalve shows an MSX2 SCREEN 5, 7 or 8 BSAVE file as a DOS/V PC with a VGA
showed it: in a window, or as a PNG snapshot of the screen. VELDRAN converts
a SCREEN 5 file to a 4-bit BMP, MORVISK a SCREEN 8 file to an 8-bit BMP.
.
The three DOS programs run on an emulated PC of their own: a register-level
VGA, the video BIOS and the DOS console, byte for byte as on the real PC.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kalve.invalid/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # what the programs link: the C library
# Loaded when first needed, so not a dependency: SDL2 for the window, libchafa for pictures in the
# terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libchafa0")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
