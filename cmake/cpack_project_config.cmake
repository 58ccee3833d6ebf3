# Read by cpack before it makes each package: the packages' member times are
# SOURCE_DATE_EPOCH, and where the caller has not set it, the time of the
# last commit of the sources, so that two builds of one commit make the same
# bytes. Outside a git checkout the time of the packaging is used.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CPACK_SLCONVERT_SOURCE_DIR}"
    OUTPUT_VARIABLE last_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND last_commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${last_commit_time}")
  endif()
endif()
