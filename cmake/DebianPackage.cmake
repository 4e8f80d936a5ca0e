# What a Linux system expects beside the programs (icons in the sizes its
# menus use, manual pages, AppStream metadata, the packages' documents, the
# system services' units and settings), and the Debian packages of it all:
# `cpack -G DEB` in the build, or scripts/package. One source, two packages:
#   corvina       the desktop program, from a build with Qt (component desktop)
#   corvina-hub   corvina-send, corvina-lircd and corvina-mqtt with their user
#                 and system units, from a build with CORVINA_WITH_QT=OFF, for
#                 a box beside the hi-fi with no desktop (component hub)
# corvina depends on corvina-hub of its own version, so that the two never
# ship the same file.
include(GNUInstallDirs)
find_program(CORVINA_GZIP gzip REQUIRED)
# No home page yet: the package and its metadata name one only when given.
set(CORVINA_HOMEPAGE "" CACHE STRING "Corvina's home page, for the package and its metadata; none when empty")
# dpkg and lintian want an address with the name (Debian Policy 5.6.2); the
# reserved example.org domain stands in until the project has one of its own.
set(CORVINA_MAINTAINER "Corvina developers <corvina@example.org>" CACHE STRING "The package's maintainer")
set(_out ${CMAKE_BINARY_DIR}/desktop-files)
set(_made "")

# Compressed, as Debian keeps manual pages and changelogs; -n keeps the
# package the same from one build to the next.
function(corvina_gzip source destination component)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${CORVINA_GZIP} -9nkf ${source}
    DEPENDS ${source} VERBATIM)
  install(FILES ${source}.gz DESTINATION ${destination} COMPONENT ${component})
  set(_made ${_made} ${source}.gz PARENT_SCOPE)
endfunction()

foreach(page corvina-send.1 corvina-lircd.1 corvina-mqtt.1)
  configure_file(${PROJECT_SOURCE_DIR}/app/${page} ${_out}/${page} @ONLY)
  corvina_gzip(${_out}/${page} ${CMAKE_INSTALL_MANDIR}/man1 hub)
endforeach()
# Each package's documents in its own folder, as Debian has them.
configure_file(${PROJECT_SOURCE_DIR}/app/changelog ${_out}/changelog COPYONLY)
corvina_gzip(${_out}/changelog ${CMAKE_INSTALL_DATADIR}/doc/corvina-hub hub)
install(FILES ${PROJECT_SOURCE_DIR}/app/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvina-hub COMPONENT hub)

# The system services of the box: their user, its settings file (a
# conffile: root's and read by the user's group alone once the package is
# configured, through a dpkg-statoverride, as it may then hold the broker's
# password; the commented example itself holds none). Only in the package,
# not in cmake --install.
install(FILES ${PROJECT_SOURCE_DIR}/app/system/sysusers.conf DESTINATION lib/sysusers.d RENAME corvina-hub.conf
        COMPONENT hub EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/app/system/corvina.conf DESTINATION /etc/corvina COMPONENT hub EXCLUDE_FROM_ALL)
file(WRITE ${CMAKE_BINARY_DIR}/hub-control/conffiles "/etc/corvina/corvina.conf\n")
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/app/system/${script} ${CMAKE_BINARY_DIR}/hub-control/${script} COPYONLY)
endforeach()

if(CORVINA_WITH_QT)
find_program(CORVINA_RSVG_CONVERT rsvg-convert REQUIRED)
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
  install(FILES ${_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
  list(APPEND _made ${_icon})
endforeach()

configure_file(${PROJECT_SOURCE_DIR}/app/corvina.1 ${_out}/corvina.1 @ONLY)
corvina_gzip(${_out}/corvina.1 ${CMAKE_INSTALL_MANDIR}/man1 desktop)
install(FILES ${_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvina COMPONENT desktop)
install(FILES ${PROJECT_SOURCE_DIR}/app/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvina COMPONENT desktop)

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
install(FILES ${_out}/${CORVINA_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT desktop)
endif()

add_custom_target(corvina_desktop_files ALL DEPENDS ${_made})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(CORVINA_WITH_QT)
  set(CPACK_COMPONENTS_ALL desktop)
else()
  set(CPACK_COMPONENTS_ALL hub)
endif()
set(CPACK_PACKAGE_NAME corvina)
set(CPACK_DEBIAN_PACKAGE_SOURCE corvina)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME corvina)
set(CPACK_DEBIAN_HUB_PACKAGE_NAME corvina-hub)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${CORVINA_MAINTAINER})
# A cross build's package is of the architecture it was built for, as
# Debian names it.
if(CMAKE_CROSSCOMPILING)
  set(_arch_of_aarch64 arm64)
  set(_arch_of_arm armhf)
  set(_arch_of_x86_64 amd64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_arch_of_${CMAKE_SYSTEM_PROCESSOR}})
endif()
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "remote control for a Sony hi-fi system by infrared
Corvina drives a Sony hi-fi system with a MiniDisc deck through an infrared
LED wired to the transmit line of a serial port. It lives in the desktop's
notification area with a clickable remote panel, sends typed text to the
deck's title entry, records an .m3u playlist to a MiniDisc while titling
every track, and titles the tracks of a disc. The command line and the
services (corvina-send, corvina-lircd for LIRC's clients, corvina-mqtt for
Home Assistant) come with corvina-hub.")
set(CPACK_COMPONENT_HUB_DESCRIPTION "remote control for a Sony hi-fi system by infrared, without a desktop
Corvina drives a Sony hi-fi system with a MiniDisc deck through an infrared
LED wired to the transmit line of a serial port. This package holds what
needs no desktop, for a small computer beside the hi-fi: corvina-send sends
the codes from a terminal, corvina-lircd answers LIRC's socket protocol, so
that LIRC's clients send them too, and corvina-mqtt makes every key a button
in Home Assistant through an MQTT broker. The services run as user units or
as system services under a user of their own, disabled until enabled.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CORVINA_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CORVINA_HOMEPAGE})
endif()
# Depends comes from the programs' libraries, through dpkg-shlibdeps; the
# desktop's names libmpv itself, which the recorder opens at run time
# (libmpv.so.2), out of dpkg-shlibdeps' sight, as the tray program does Qt's
# SVG plugins (libqt6svg6) for the handset and the recorder's icon; and the
# hub of its version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "corvina-hub (= ${PROJECT_VERSION}), libmpv2 (>= 0.35), libqt6svg6")
# The system services' user is made by systemd-sysusers (postinst).
set(CPACK_DEBIAN_HUB_PACKAGE_DEPENDS "systemd | systemd-sysusers")
# The handset's labels are set in DejaVu Sans Condensed.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_HUB_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/hub-control/conffiles ${CMAKE_BINARY_DIR}/hub-control/postinst
    ${CMAKE_BINARY_DIR}/hub-control/prerm ${CMAKE_BINARY_DIR}/hub-control/postrm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
