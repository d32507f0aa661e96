# The same sources give the same bytes, whoever builds them, wherever and whenever:
# no build paths and no time stamps in what is built.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Paths of the source and build trees (in debug information, __FILE__) become
  # relative ones. The build tree is often inside the source tree, so it is named
  # last: the last matching map wins.
  add_compile_options(
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()

if(MINGW)
  # GNU ld writes the link time into a PE file's header unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
