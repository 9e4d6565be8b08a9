# Builds go through ccache when it is installed, so that a fresh clone (CI's, or a second build
# folder) compiles only what changed since any earlier build on this machine. The cache lives in
# the user's own cache folder, outside the clone; paths are taken relative to the source tree, so
# that clones in other folders share its entries.
find_program(OTA_CCACHE ccache)
if(OTA_CCACHE)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH source_tree)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${source_tree} CCACHE_NOHASHDIR=1 ${OTA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
