# package.cmake -- what `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (`cmake --build BUILD --target package`; tools/package.sh configures the build
# a package is made from: Release, prefix /usr, Debian's hardening flags).

# Debian keeps manual pages and changelogs gzipped, without a time stamp (gzip -n).
set(KAVRIN_MAN_GZ "${CMAKE_CURRENT_BINARY_DIR}/kavrind.1.gz")
set(KAVRIN_CHANGELOG_GZ "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
add_custom_command(OUTPUT "${KAVRIN_MAN_GZ}"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/docs/kavrind.1" kavrind.1
  COMMAND gzip -9nf kavrind.1
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/docs/kavrind.1"
  WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" VERBATIM)
add_custom_command(OUTPUT "${KAVRIN_CHANGELOG_GZ}"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog" changelog
  COMMAND gzip -9nf changelog
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog"
  WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" VERBATIM)
add_custom_target(kavrin_docs ALL DEPENDS "${KAVRIN_MAN_GZ}" "${KAVRIN_CHANGELOG_GZ}")
# `cmake --install` after a build of kavrind alone finds them too.
add_dependencies(kavrind kavrin_docs)

install(TARGETS kavrind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/PRFX.TXT data/kavrind.hlp data/farbe.set DESTINATION ${CMAKE_INSTALL_DATADIR}/kavrin)
install(FILES "${KAVRIN_MAN_GZ}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${KAVRIN_CHANGELOG_GZ}" packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog names the version of the package.
file(STRINGS packaging/changelog KAVRIN_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT KAVRIN_CHANGELOG_HEAD MATCHES "^kavrin \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()

set(KAVRIN_PACKAGE_MAINTAINER "The Kavrin authors <authors@kavrin.invalid>"
  CACHE STRING "The Maintainer of the Debian package")

# Every CPACK_ variable is set before the include.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KAVRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "contest logger for the IARU Region 1 160 m CW contest")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kavrin is a full-screen, keyboard-only contest logger for a Linux terminal\n"
  "(25 x 80) for one contest: the IARU Region 1 contest on 160 m, CW. It checks\n"
  "each call as it is typed, warns of stations already worked, finds the\n"
  "DXCC/WAE entity of a call in its prefix table, announces new multipliers,\n"
  "keeps the score on screen and stores every QSO at once. It prints the log,\n"
  "exports Cabrillo and ADIF, and keys CW through cwdaemon.\n"
  ".\n"
  "The prefix table can be renewed from a newer cty.dat with kavrind prefixes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KAVRIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries as dpkg-shlibdeps finds them (ncurses, ALSA, libnova), and sensible-editor for
# the help text.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sensible-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cwdaemon, libhamlib-utils, hamradio-files")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# lintian finds no error and no warning (tools/package-check.sh fails on one); two info tags
# are left, and stay:
#   binary-has-unneeded-section .comment [usr/bin/kavrind]: CPack strips with a plain `strip`,
#     which keeps the compiler's version note (a few hundred bytes); dh_strip would remove it.
#   package-contains-documentation-outside-usr-share-doc [usr/share/kavrin/PRFX.TXT]: lintian
#     takes the .TXT for a text to read; it is the prefix table the logger reads, under the
#     name a contest directory's own table has too.
include(CPack)
