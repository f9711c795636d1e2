# cmake -DSRC=... -DDST=... -P CopyResources.cmake: copies the program folder's data files, if any.
if(EXISTS "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
