# The compiler and linker flags that make the programs the same bytes
# wherever and whenever they are built, and those that harden the Linux
# program as Debian's packages are hardened.
#
# Reproducible: the source and build directories are mapped to fixed names
# in everything the compiler writes (debug information, and through it the
# build id that stays in a stripped program), and a Windows program carries
# no link time stamp. The archives' member times come from SOURCE_DATE_EPOCH
# (see install.cmake).
#
# Hardened: on Linux, except under the sanitizers or the fuzzer, the
# hardening flags dpkg-buildflags gives with every hardening feature on
# (stack protector, fortified functions, format checks, read-only
# relocations bound at start), when dpkg-buildflags is installed. The
# optimisation and debug information stay the build type's.

# The later map wins for a path under both, as the build directory of a preset is.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

if(SLCONVERT_PLATFORM STREQUAL "windows")
  add_link_options(-Wl,--no-insert-timestamp)
endif()

find_program(SLCONVERT_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(SLCONVERT_DPKG_BUILDFLAGS)
if(SLCONVERT_PLATFORM STREQUAL "posix" AND NOT SLCONVERT_SANITIZE AND NOT SLCONVERT_FUZZ
   AND SLCONVERT_DPKG_BUILDFLAGS)
  # Sets VARIABLE to the flags dpkg-buildflags gives for KIND (CPPFLAGS,
  # CXXFLAGS, LDFLAGS), as a list. Its own file path map is left out: the
  # one above serves every platform.
  function(slconvert_dpkg_buildflags kind variable)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
              "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_${kind}_MAINT_STRIP=-g -O2"
              ${SLCONVERT_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${variable} ${flags} PARENT_SCOPE)
  endfunction()
  slconvert_dpkg_buildflags(CPPFLAGS hardening_cppflags)
  slconvert_dpkg_buildflags(CXXFLAGS hardening_cxxflags)
  slconvert_dpkg_buildflags(LDFLAGS hardening_ldflags)
  add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
  add_link_options(${hardening_ldflags})
  message(STATUS "slconvert: hardened with ${hardening_cppflags};${hardening_cxxflags};${hardening_ldflags}")
endif()
