# The platform this build is for and, in this one place, what belongs to one
# platform only: each platform's console, file system, clock and command-line
# habits (their sources sit beside the interfaces they implement), the tests
# that need that platform's real terminal, console, files or processes, and
# the program's choice of console and file system. Every other source is platform-neutral
# and is built everywhere.

if(WIN32)
  set(SLCONVERT_PLATFORM windows)
else()
  set(SLCONVERT_PLATFORM posix)
endif()
set(slconvert_platforms posix windows)

# Paths relative to the source directory; a directory stands for everything
# under it.
set(slconvert_only_posix
  src/base/posix_system_clock.cpp
  src/console/posix_signals.cpp
  src/console/posix_standard_streams.cpp
  src/console/terminal_console.cpp
  src/console/terminal_guard.cpp
  src/control/posix_command_habits.cpp
  src/files/name_resolver.cpp
  src/files/posix_error.cpp
  src/files/posix_file.cpp
  src/files/posix_file_system.cpp
  src/files/posix_folder.cpp
  tests/console/posix_standard_streams_test.cpp
  tests/console/signals_test.cpp
  tests/console/terminal_console_test.cpp
  tests/files/byte_copy_test.cpp
  tests/files/failure_report_test.cpp
  tests/files/file_set_test.cpp
  tests/files/posix_directory_test.cpp
  tests/files/posix_error_test.cpp
  tests/files/posix_file_system_test.cpp
  tests/files/posix_open_files_test.cpp
  tests/files/real_files.cpp
  bench)
set(slconvert_only_windows
  src/base/win32_message.cpp
  src/base/windows_system_clock.cpp
  src/console/windows_console.cpp
  src/console/windows_signals.cpp
  src/console/windows_standard_streams.cpp
  src/control/windows_command_habits.cpp
  src/files/windows_file.cpp
  src/files/windows_file_system.cpp
  src/files/windows_folder.cpp
  src/files/windows_stream_error.cpp
  tests/console/windows_console_test.cpp
  tests/console/windows_signals_test.cpp
  tests/console/windows_standard_streams_test.cpp
  tests/e2e/hold_file.cpp
  tests/files/windows_faults
  tests/files/windows_file_system_test.cpp
  tests/files/windows_stream_error_test.cpp)

# The console and the file system the program runs with: class and header of
# each. A platform that lacks either gets the library and its tests but no
# program yet.
set(slconvert_program_posix
  CONSOLE TerminalConsole console/terminal_console.h
  FILE_SYSTEM PosixFileSystem files/posix_file_system.h)
set(slconvert_program_windows
  CONSOLE WindowsConsole console/windows_console.h
  FILE_SYSTEM WindowsFileSystem files/windows_file_system.h)

# Removes from the list named VARIABLE every path (absolute, or relative to the
# source directory) that belongs to another platform.
function(slconvert_keep_platform_paths variable)
  set(kept)
  foreach(path IN LISTS ${variable})
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    set(foreign FALSE)
    foreach(platform IN LISTS slconvert_platforms)
      if(platform STREQUAL SLCONVERT_PLATFORM)
        continue()
      endif()
      foreach(entry IN LISTS slconvert_only_${platform})
        cmake_path(IS_PREFIX entry "${relative}" NORMALIZE inside)
        if(inside)
          set(foreign TRUE)
        endif()
      endforeach()
    endforeach()
    if(NOT foreign)
      list(APPEND kept ${path})
    endif()
  endforeach()
  set(${variable} ${kept} PARENT_SCOPE)
endfunction()

# Sets VARIABLE to TRUE when PATH is built for this platform.
function(slconvert_is_platform_path path variable)
  set(paths ${path})
  slconvert_keep_platform_paths(paths)
  if(paths)
    set(${variable} TRUE PARENT_SCOPE)
  else()
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Writes the header that names the program's console and file system as
# PlatformConsole and PlatformFileSystem into DIRECTORY and sets VARIABLE to
# TRUE, or sets it to FALSE when this platform cannot build the program yet.
function(slconvert_write_platform_header directory variable)
  cmake_parse_arguments(program "" "" "CONSOLE;FILE_SYSTEM" ${slconvert_program_${SLCONVERT_PLATFORM}})
  if(NOT program_CONSOLE OR NOT program_FILE_SYSTEM)
    set(${variable} FALSE PARENT_SCOPE)
    return()
  endif()
  list(GET program_CONSOLE 0 SLCONVERT_CONSOLE_CLASS)
  list(GET program_CONSOLE 1 SLCONVERT_CONSOLE_HEADER)
  list(GET program_FILE_SYSTEM 0 SLCONVERT_FILE_SYSTEM_CLASS)
  list(GET program_FILE_SYSTEM 1 SLCONVERT_FILE_SYSTEM_HEADER)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/platform.h.in ${directory}/platform.h @ONLY)
  set(${variable} TRUE PARENT_SCOPE)
endfunction()
