# Where "cmake --install" puts the program, by GNUInstallDirs, so that any
# --prefix and DESTDIR work:
#   <bindir>/postwarden                  a link to the executable
#   <libdir>/postwarden/                 the executable and its sound module
#   <datadir>/doc/postwarden/            the help document
#   <datadir>/applications, metainfo, icons/hicolor, <mandir>/man1
# The executable finds its parts by fixed steps from its own folder.

# Without a prefix of its own, the program installs for the user who builds it.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
# The package's name is in lower case, and so is its documentation folder.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/postwarden")
endif()

foreach(dir BINDIR LIBDIR DOCDIR DATAROOTDIR MANDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix, "
                        "not \"${CMAKE_INSTALL_${dir}}\": the program finds its parts from its own folder")
  endif()
endforeach()

set(POSTWARDEN_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/postwarden")
file(RELATIVE_PATH POSTWARDEN_BIN_FROM_PROGRAM "/prefix/${POSTWARDEN_PROGRAM_DIR}" "/prefix/${CMAKE_INSTALL_BINDIR}")
file(RELATIVE_PATH POSTWARDEN_DOC_FROM_PROGRAM "/prefix/${POSTWARDEN_PROGRAM_DIR}" "/prefix/${CMAKE_INSTALL_DOCDIR}")
file(RELATIVE_PATH POSTWARDEN_PROGRAM_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${POSTWARDEN_PROGRAM_DIR}/postwarden")
