# Runs at install time: writes the desktop entry with the installed program's
# path and links the program into bin/. Expects POSTWARDEN_DESKTOP_TEMPLATE,
# POSTWARDEN_BINDIR, POSTWARDEN_APPLICATIONS_DIR and POSTWARDEN_PROGRAM_FROM_BIN.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# The menu starts the program by its public link, as a shell does.
set(program "${CMAKE_INSTALL_PREFIX}/${POSTWARDEN_BINDIR}/postwarden")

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

configure_file("${POSTWARDEN_DESKTOP_TEMPLATE}" "${root}/${POSTWARDEN_APPLICATIONS_DIR}/postwarden.desktop" @ONLY)
message(STATUS "Installing: ${root}/${POSTWARDEN_APPLICATIONS_DIR}/postwarden.desktop")

file(MAKE_DIRECTORY "${root}/${POSTWARDEN_BINDIR}")
file(REMOVE "${root}/${POSTWARDEN_BINDIR}/postwarden")
file(CREATE_LINK "${POSTWARDEN_PROGRAM_FROM_BIN}" "${root}/${POSTWARDEN_BINDIR}/postwarden" SYMBOLIC)
message(STATUS "Installing: ${root}/${POSTWARDEN_BINDIR}/postwarden -> ${POSTWARDEN_PROGRAM_FROM_BIN}")
