# What is installed, and the packages CPack makes of it: on Linux a .deb
# (/usr/bin/slconvert, the manual page, the licence and the README) and a
# .tar.gz of the same tree; on Windows a .zip with slconvert.exe, a text README and the licence.
include(GNUInstallDirs)

set(CPACK_PACKAGE_VENDOR "the slconvert developers")
set(CPACK_PACKAGE_CONTACT "the slconvert developers")
set(CPACK_PACKAGE_DESCRIPTION [[
It reads the data files of a 1.03 game (fixed-length binary records) from
one directory and writes the corresponding records of the 2.05 files into
another, through a short text dialog with progress screens. Damaged values
are clamped or replaced, so a damaged game still converts; the 1.03 files
are never written.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

# The platform's files and the packages made of them.
if(SLCONVERT_PLATFORM STREQUAL "windows")
  if(TARGET slconvert)
    install(TARGETS slconvert RUNTIME DESTINATION .)
  endif()
  # Text files with Windows line ends, for any editor there.
  configure_file(docs/windows-readme.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  if(TARGET slconvert)
    install(TARGETS slconvert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/slconvert.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  # The shared libraries the program links, as the packages that provide them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# A source package (make package_source) without what the builds and the demo write.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/" "/demo/" "__pycache__")
# The values above reach CPack as written here.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
