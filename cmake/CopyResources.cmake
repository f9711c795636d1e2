# cmake -DSRC=... -DDST=... -P CopyResources.cmake: copies the program folder's data files, if any
# (the npm manifest under web/ is build input, not program data).
if(EXISTS "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DST}" PATTERN "web" EXCLUDE)
endif()
