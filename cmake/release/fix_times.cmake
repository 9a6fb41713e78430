# CPack runs this after installing into its staging folder and before
# packing it: every file, folder and link gets the time SOURCE_DATE_EPOCH
# names (the commit's), so that the archive does not hold the build's time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set: scripts/release.sh sets it from the commit")
endif()
execute_process(
  COMMAND find . -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
  WORKING_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
  COMMAND_ERROR_IS_FATAL ANY)
