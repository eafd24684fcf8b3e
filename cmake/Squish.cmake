# libsquish (Debian's libsquish-dev) encodes and decodes the DXT blocks of
# compressed textures. Its pkg-config file names an empty prefix, so the
# header and library are found directly and wrapped in one imported target.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(Squish::squish UNKNOWN IMPORTED)
set_target_properties(Squish::squish PROPERTIES
  IMPORTED_LOCATION "${SQUISH_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${SQUISH_INCLUDE_DIR}")
