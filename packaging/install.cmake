# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder, or tools/package.sh).
set(CMAKE_INSTALL_DOCDIR share/doc/kalve)
include(GNUInstallDirs)

install(TARGETS ${dosv_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})  # the catalogue's

# Manual pages, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(man_pages "")
foreach(program IN LISTS dosv_programs)
  get_filename_component(page ${dosv_program_${program}_man} NAME)
  set(page_gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${dosv_program_${program}_man} > ${page_gz}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dosv_program_${program}_man} VERBATIM)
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

# The icon the desktop entries name: the hicolor theme's sizes, drawn by tools/page_icons.py.
install(DIRECTORY packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The desktop's habits: the catalogue's kinds of screen file as MIME types, and an entry for each
# that opens it in kalve's window with the kind's first view.
set(mime_types "")
foreach(kind IN LISTS dosv_kinds)
  set(mime ${dosv_kind_${kind}_mime})
  set(screen ${dosv_kind_${kind}_screen})
  set(option ${dosv_kind_${kind}_view})
  string(TOLOWER ${kind} extension)
  string(APPEND mime_types "  <mime-type type=\"${mime}\">\n    <comment>${dosv_kind_${kind}_comment}</comment>\n"
         "    <sub-class-of type=\"application/x-msx-bsave\"/>\n    <glob pattern=\"*.${extension}\"/>\n  </mime-type>\n")
  configure_file(packaging/kalve.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/applications/kalve-${extension}.desktop @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/applications/kalve-${extension}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
configure_file(packaging/kalve-mime.xml.in ${CMAKE_CURRENT_BINARY_DIR}/mime/kalve.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mime/kalve.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The thumbnailer, for the file managers: its program among the package's own (it is no command), and
# its entry, which names the program by the prefix installed to (so it is written at install time).
install(TARGETS kalve-thumbnailer RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kalve)
set(thumbnailer_mime_types "")
foreach(kind IN LISTS dosv_kinds)
  string(APPEND thumbnailer_mime_types "${dosv_kind_${kind}_mime};")
endforeach()
string(APPEND thumbnailer_mime_types "application/x-msx-bsave;")
install(CODE "
  set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/kalve/kalve-thumbnailer\")
  set(mime_types \"${thumbnailer_mime_types}\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/thumbnailers/kalve.thumbnailer\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/kalve.thumbnailer.in\" \"\${entry}\" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")")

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
