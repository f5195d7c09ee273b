# The version header that ulk and the modules' version resource include, and
# the commit header of ulk, taken afresh at every build so that it never names
# an old commit.
set(ULK_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ulk_version.h.in ${ULK_GENERATED}/ulk_version.h @ONLY)
add_custom_target(ulk_commit
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUTPUT=${ULK_GENERATED}/ulk_commit.h
          -P ${PROJECT_SOURCE_DIR}/cmake/commit_header.cmake
  BYPRODUCTS ${ULK_GENERATED}/ulk_commit.h)
target_include_directories(ulk_cli PRIVATE ${ULK_GENERATED})
add_dependencies(ulk_cli ulk_commit)
if(WIN32)
  target_include_directories(ulksfx PRIVATE ${ULK_GENERATED})
endif()
