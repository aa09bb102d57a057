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

# The program keeps its data file beside the executable, so it installs into
# a folder the user can write: by default ~/.local/lib/postwarden, with a link
# in ~/.local/bin, the desktop entry and the icon under ~/.local/share.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
install(TARGETS postwarden RUNTIME DESTINATION lib/postwarden)
install(TARGETS postwarden_sound LIBRARY DESTINATION lib/postwarden)
install(FILES ${POSTWARDEN_HELP_PDF} DESTINATION lib/postwarden)
foreach(size ${POSTWARDEN_ICON_SIZES})
  install(FILES ${POSTWARDEN_ICON_DIR}/postwarden-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME postwarden.png)
endforeach()
install(CODE "set(POSTWARDEN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/postwarden.desktop.in\")")
install(SCRIPT cmake/InstallDesktopEntry.cmake)

