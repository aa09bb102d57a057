# The Debian package, made by CPack's DEB generator (scripts/package runs it
# on a release build configured for the /usr prefix).

# Debian's own files for the package: the copyright statement and the
# changelog, which a native package keeps as changelog.gz.
set(POSTWARDEN_CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(
  OUTPUT ${POSTWARDEN_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/resources/package/changelog
          ${POSTWARDEN_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/package/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(postwarden_changelog ALL DEPENDS ${POSTWARDEN_CHANGELOG})
install(FILES resources/package/copyright ${POSTWARDEN_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME postwarden)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Postwarden maintainers")
set(CPACK_PACKAGE_CONTACT "Postwarden maintainers <maintainers@users.noreply.c-seed-56382db9.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch web pages and forum threads for change")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# The desktop entry names the installed program: install with DESTDIR under
# the real prefix, not into a staging prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${POSTWARDEN_SITE_URL})
# The long description; CPack puts the summary before it and a space before
# each of its lines, so a lone "." stands for an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Postwarden watches web pages, typically forum threads, for change. You keep
a list of topics; while the program runs it fetches each page again and
again in the background, strips the HTML tags, compares the text with the
text of the last check and, when it changed, marks the topic new, blinks its
tray icon and plays a sound if you like.
.
It lives in the notification area with one small always-on-top window: a
column of topic buttons with coloured state squares. Topics are kept in the
user's data folder, ~/.local/share/postwarden.")
# The libraries the program and its sound module link come from
# dpkg-shlibdeps; what it loads at run time is named here: the sound module's
# media framework decodes and plays through GStreamer's base and good plugins
# (WAV files need the latter); the readable texts of changed pages need
# libxml2, which the program loads when first needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libxml2, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, ca-certificates")
# Topics open in the desktop's browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
