# Run by cpack after it has made a package: writes each .tar.gz and .zip
# again with its members in name order and with fixed times and owners
# (reproducible_archive.py), so that the order does not follow the order in
# which a file system lists a directory.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.(tar\\.gz|zip)$")
    execute_process(
      COMMAND "${CPACK_SLCONVERT_PYTHON}" "${CPACK_SLCONVERT_SOURCE_DIR}/cmake/reproducible_archive.py"
              "${package}" $ENV{SOURCE_DATE_EPOCH}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
