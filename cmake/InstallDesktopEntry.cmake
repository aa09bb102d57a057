# Runs at install time: writes the desktop entry with the installed program's
# path and links the program into bin/. Expects POSTWARDEN_DESKTOP_TEMPLATE.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(program "${CMAKE_INSTALL_PREFIX}/lib/postwarden/postwarden")

# Desktop entries quote an Exec argument in double quotes and escape ", `, $
# and \ inside them with a backslash.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
# A single % would start a field code.
string(REPLACE "%" "%%" quoted "${quoted}")
# The entry file's own escapes apply on top: \ becomes \\ once more.
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(POSTWARDEN_EXEC "\"${quoted}\"")

configure_file("${POSTWARDEN_DESKTOP_TEMPLATE}" "${root}/share/applications/postwarden.desktop" @ONLY)
message(STATUS "Installing: ${root}/share/applications/postwarden.desktop")

file(MAKE_DIRECTORY "${root}/bin")
file(REMOVE "${root}/bin/postwarden")
file(CREATE_LINK "../lib/postwarden/postwarden" "${root}/bin/postwarden" SYMBOLIC)
message(STATUS "Installing: ${root}/bin/postwarden -> ../lib/postwarden/postwarden")
