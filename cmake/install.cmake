# What is installed, and the packages CPack makes of it: on Linux a .deb
# (/usr/bin/slconvert, the manual page, the README with the pages of docs/
# it links, the copyright file and the changelog, as Debian lays them out)
# and a .tar.gz of the same tree; on Windows a .zip with slconvert.exe, a
# text README and the licence.
#
# The packages are the same bytes for the same sources: their member times
# are SOURCE_DATE_EPOCH, taken from the last commit when it is not set, and
# the .tar.gz and .zip are written again with their members in name order
# (see cmake/reproducible_archive.py). The programs' flags are in build_flags.cmake.
include(GNUInstallDirs)

# The project itself is the contact: the authors LICENSE names, at an
# address under the reserved top-level domain .invalid, which Debian's form
# of a contact requires and which reaches no one.
set(CPACK_PACKAGE_VENDOR "${SLCONVERT_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${SLCONVERT_AUTHORS} <${PROJECT_NAME}@${PROJECT_NAME}.invalid>")
set(CPACK_PACKAGE_DESCRIPTION [[
It reads the data files of a 1.03 game (fixed-length binary records) from
one directory and writes the corresponding records of the 2.05 files into
another: from the command line, "slconvert OLD_DIR NEW_DIR" (with --dry-run
first to see what would be repaired, changing nothing), or through a short
text dialog with progress screens when started without arguments. Damaged
values are clamped or replaced, so a damaged game still converts; the 1.03
files are never written.

Every conversion can be undone: before its first change it keeps the 2.05
files it replaces, and the names of those it creates, in a backup folder of
the 2.05 directory (slconvert-backup-YYYYMMDD-HHMMSS), and
"slconvert --restore NEW_DIR" puts the directory back as it was before the
last conversion ("--restore=NAME" before an older one); "--list" shows the
backups and "--prune=N" removes all but the newest N. A command-line
conversion that fails or is stopped puts the directory back by itself.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The system and the processor in the archives' names: linux-x86_64, windows-x86_64.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
# Directories made by the install do not depend on the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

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
else()
  if(TARGET slconvert)
    install(TARGETS slconvert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The compilers' notes in .comment are of no use to the program.
    add_custom_command(TARGET slconvert POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:slconvert>
      VERBATIM)
  endif()

  # The copyright file in Debian's machine-readable form: the copyright line
  # and the licence's text from LICENSE (what follows the copyright line and
  # its empty line), each line of the text indented and an empty one written
  # as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(FIND "${license}" "${SLCONVERT_COPYRIGHT}\n\n" text_start)
  if(text_start EQUAL -1)
    message(FATAL_ERROR "LICENSE does not hold the line \"${SLCONVERT_COPYRIGHT}\" "
                        "and an empty line after it")
  endif()
  string(LENGTH "${SLCONVERT_COPYRIGHT}\n\n" skipped)
  math(EXPR text_start "${text_start} + ${skipped}")
  string(SUBSTRING "${license}" ${text_start} -1 license)
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(SLCONVERT_LICENSE_TEXT " ${license}")
  configure_file(cmake/debian/copyright.in copyright @ONLY)
  configure_file(cmake/debian/changelog.in changelog @ONLY)

  # The manual page and the changelog compressed as Debian wants them:
  # gzip -9 without the file's name and time.
  find_program(SLCONVERT_GZIP gzip REQUIRED)
  mark_as_advanced(SLCONVERT_GZIP)
  set(compressed)
  foreach(file slconvert.1 changelog)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
      COMMAND ${SLCONVERT_GZIP} -9n --stdout ${file} > ${file}.gz
      DEPENDS ${PROJECT_BINARY_DIR}/${file}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})

  install(FILES ${PROJECT_BINARY_DIR}/slconvert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The pages the README links, where its links find them.
  install(FILES docs/development.md docs/windows.md docs/performance.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The shared libraries the program links, as the packages that provide them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# SOURCE_DATE_EPOCH for the packages (read by cpack's project configuration
# file), and the archives written again in name order, by Python when found.
set(CPACK_SLCONVERT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project_config.cmake)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(CPACK_SLCONVERT_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_archives.cmake)
else()
  message(STATUS "slconvert: no Python 3; the .tar.gz and .zip keep the member order CPack gives them")
endif()

# A source package (make package_source) without what the builds and the demo write.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/" "/demo/" "__pycache__")
# The values above reach CPack as written here.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
