# What a Linux desktop expects beside the programs (icons in the sizes its
# menus use, manual pages, AppStream metadata, the package's documents), and
# the Debian package of it all: `cpack -G DEB` in the build, or scripts/package.
include(GNUInstallDirs)
find_program(CORVINA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(CORVINA_GZIP gzip REQUIRED)
# No home page yet: the package and its metadata name one only when given.
set(CORVINA_HOMEPAGE "" CACHE STRING "Corvina's home page, for the package and its metadata; none when empty")
# dpkg and lintian want an address with the name (Debian Policy 5.6.2); the
# reserved example.org domain stands in until the project has one of its own.
set(CORVINA_MAINTAINER "Corvina developers <corvina@example.org>" CACHE STRING "The package's maintainer")

set(_out ${CMAKE_BINARY_DIR}/desktop-files)
set(_made "")

# The 16 x 16 icon has a drawing of its own: the full one would blur there.
foreach(size 16 22 24 32 48 64 128 256)
  set(_icon ${_out}/icons/${size}x${size}/corvina.png)
  if(size EQUAL 16)
    set(_source ${PROJECT_SOURCE_DIR}/assets/corvina-16.svg)
  else()
    set(_source ${PROJECT_SOURCE_DIR}/assets/corvina.svg)
  endif()
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}/icons/${size}x${size}
    COMMAND ${CORVINA_RSVG_CONVERT} -w ${size} -h ${size} ${_source} -o ${_icon}
    DEPENDS ${_source} VERBATIM)
  install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND _made ${_icon})
endforeach()

# Compressed, as Debian keeps manual pages and changelogs; -n keeps the
# package the same from one build to the next.
function(corvina_gzip source destination)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${CORVINA_GZIP} -9nkf ${source}
    DEPENDS ${source} VERBATIM)
  install(FILES ${source}.gz DESTINATION ${destination})
  set(_made ${_made} ${source}.gz PARENT_SCOPE)
endfunction()

foreach(page corvina.1 corvina-send.1 corvina-lircd.1 corvina-mqtt.1)
  configure_file(${PROJECT_SOURCE_DIR}/app/${page} ${_out}/${page} @ONLY)
  corvina_gzip(${_out}/${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/app/changelog ${_out}/changelog COPYONLY)
corvina_gzip(${_out}/changelog ${CMAKE_INSTALL_DATADIR}/doc/corvina)
install(FILES ${PROJECT_SOURCE_DIR}/app/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvina)

set(CORVINA_APPSTREAM_ID org.example.corvina)
# The home page and the screenshot that lives there, only with a home page.
set(CORVINA_METAINFO_LINKS "")
if(CORVINA_HOMEPAGE)
  string(CONCAT CORVINA_METAINFO_LINKS
    "  <url type=\"homepage\">${CORVINA_HOMEPAGE}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The remote panel, the ring on MD play</caption>\n"
    "      <image>${CORVINA_HOMEPAGE}/screenshots/panel.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/app/corvina.metainfo.xml.in ${_out}/${CORVINA_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${_out}/${CORVINA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

add_custom_target(corvina_desktop_files ALL DEPENDS ${_made})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${CORVINA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control for a Sony hi-fi system by infrared")
set(CPACK_PACKAGE_DESCRIPTION "Corvina drives a Sony hi-fi system with a MiniDisc deck through an infrared
LED wired to the transmit line of a serial port. It lives in the desktop's
notification area with a clickable remote panel, sends typed text to the
deck's title entry, records an .m3u playlist to a MiniDisc while titling
every track, and titles the tracks of a disc. corvina-send sends the same
codes from a terminal, corvina-lircd answers LIRC's socket protocol, so
that LIRC's clients send them too, and corvina-mqtt makes every key a button
in Home Assistant through an MQTT broker.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CORVINA_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CORVINA_HOMEPAGE})
endif()
# Depends comes from the programs' libraries, through dpkg-shlibdeps, and
# names libmpv itself: the recorder opens it at run time (libmpv.so.2), out
# of dpkg-shlibdeps' sight, as the tray program does Qt's SVG plugins
# (libqt6svg6) for the handset and the recorder's icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmpv2 (>= 0.35), libqt6svg6")
# The handset's labels are set in DejaVu Sans Condensed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
