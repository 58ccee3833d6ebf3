# GoogleTest for the tests: the installed package on a native build. When
# cross-compiling, the installed libraries are the host's, so GoogleTest is
# built inside this tree from Debian's sources (package googletest).
set(SLCONVERT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built inside the tree when cross-compiling")

# Makes GTest::gtest and GTest::gtest_main available and sets VARIABLE to
# TRUE, or sets it to FALSE when GoogleTest cannot be found.
function(slconvert_find_googletest variable)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest)
    set(${variable} ${GTest_FOUND} PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS ${SLCONVERT_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(STATUS "slconvert: no GoogleTest sources in ${SLCONVERT_GOOGLETEST_SOURCE}")
    set(${variable} FALSE PARENT_SCOPE)
    return()
  endif()
  # GoogleTest only, not installed with the program.
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  add_subdirectory(${SLCONVERT_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(${variable} TRUE PARENT_SCOPE)
endfunction()
