# The pieces around the program: the help document beside the executable,
# the application icon, the desktop entry and the installed layout.

if(NOT POSTWARDEN_GUI)
  return()
endif()

# The site address opens in the browser from the menu and the about box.
if(NOT POSTWARDEN_SITE_URL MATCHES "^https?://[^/ \"]+(/[^ \"]*)?$")
  message(FATAL_ERROR "POSTWARDEN_SITE_URL must be an absolute http or https address, "
                      "not \"${POSTWARDEN_SITE_URL}\"")
endif()

# Build-time tools land apart from the program's own folder.
set(POSTWARDEN_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools)

# postwarden.pdf, made from the project's help text, beside the executable.
add_executable(postwarden_make_help tools/MakeHelpPdf.cpp)
target_link_libraries(postwarden_make_help PRIVATE Qt6::Gui)
set_target_properties(postwarden_make_help PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POSTWARDEN_TOOLS_DIR})
set(POSTWARDEN_HELP_TEXT ${CMAKE_SOURCE_DIR}/resources/help/postwarden-help.md)
set(POSTWARDEN_HELP_PDF ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/postwarden.pdf)
add_custom_command(
  OUTPUT ${POSTWARDEN_HELP_PDF}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:postwarden_make_help> ${POSTWARDEN_HELP_TEXT} ${POSTWARDEN_HELP_PDF}
          ${POSTWARDEN_SITE_URL}
  DEPENDS postwarden_make_help ${POSTWARDEN_HELP_TEXT}
  COMMENT "Making postwarden.pdf from the help text"
  VERBATIM)
add_custom_target(postwarden_help ALL DEPENDS ${POSTWARDEN_HELP_PDF})
# Everything that can open "Help" finds the document beside itself.
add_dependencies(postwarden_gui postwarden_help)

# The application icon for the desktop's icon theme, drawn by the program's
# own picture code.
set(POSTWARDEN_ICON_SIZES 16 32 48 64)
set(POSTWARDEN_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(POSTWARDEN_ICON_FILES)
foreach(size ${POSTWARDEN_ICON_SIZES})
  list(APPEND POSTWARDEN_ICON_FILES ${POSTWARDEN_ICON_DIR}/postwarden-${size}.png)
endforeach()
add_executable(postwarden_make_icon tools/MakeIcon.cpp)
target_link_libraries(postwarden_make_icon PRIVATE postwarden_gui)
set_target_properties(postwarden_make_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${POSTWARDEN_TOOLS_DIR})
add_custom_command(
  OUTPUT ${POSTWARDEN_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${POSTWARDEN_ICON_DIR}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:postwarden_make_icon> ${POSTWARDEN_ICON_DIR} ${POSTWARDEN_ICON_SIZES}
  DEPENDS postwarden_make_icon
  COMMENT "Drawing the application icon"
  VERBATIM)
add_custom_target(postwarden_icon ALL DEPENDS ${POSTWARDEN_ICON_FILES})

add_dependencies(postwarden postwarden_icon)

# The manual page, compressed as Debian's policy asks, without a time stamp.
set(POSTWARDEN_MAN_PAGE ${CMAKE_BINARY_DIR}/man/postwarden.1.gz)
add_custom_command(
  OUTPUT ${POSTWARDEN_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/resources/man/postwarden.1
          ${POSTWARDEN_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/man/postwarden.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(postwarden_man ALL DEPENDS ${POSTWARDEN_MAN_PAGE})

# The software centres' description of the program, for this version.
set(POSTWARDEN_RELEASE_DATE 2026-12-16)
set(POSTWARDEN_METAINFO ${CMAKE_BINARY_DIR}/metainfo/org.example.postwarden.metainfo.xml)
configure_file(resources/desktop/postwarden.metainfo.xml.in ${POSTWARDEN_METAINFO} @ONLY)

# The installed layout (cmake/InstallLayout.cmake): the executable and its
# sound module in a private folder, a link to it in bin/, the rest under share/.
install(TARGETS postwarden RUNTIME DESTINATION ${POSTWARDEN_PROGRAM_DIR})
install(TARGETS postwarden_sound LIBRARY DESTINATION ${POSTWARDEN_PROGRAM_DIR})
install(FILES ${POSTWARDEN_HELP_PDF} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${POSTWARDEN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${POSTWARDEN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size ${POSTWARDEN_ICON_SIZES})
  install(FILES ${POSTWARDEN_ICON_DIR}/postwarden-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
          RENAME postwarden.png)
endforeach()
install(CODE "set(POSTWARDEN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/postwarden.desktop.in\")
set(POSTWARDEN_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(POSTWARDEN_APPLICATIONS_DIR \"${CMAKE_INSTALL_DATAROOTDIR}/applications\")
set(POSTWARDEN_PROGRAM_FROM_BIN \"${POSTWARDEN_PROGRAM_FROM_BIN}\")")
install(SCRIPT cmake/InstallDesktopEntry.cmake)

include(cmake/Package.cmake)
