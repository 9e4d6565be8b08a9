# nlohmann's JSON library, header only, from Debian's nlohmann-json3-dev: the target ota::json.
# The Windows build's compiler searches only the MinGW tree, and /usr/include as a whole must not
# reach it (the host's C headers would shadow MinGW's). So the header tree is linked into a folder
# of the build that holds nothing else, and both builds take it from there.
find_path(OTA_JSON_INCLUDE_DIR nlohmann/json.hpp
          HINTS /usr/include /usr/local/include
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT OTA_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/install-deps)")
endif()
set(ota_json_dir ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${ota_json_dir})
file(REMOVE ${ota_json_dir}/nlohmann)
file(CREATE_LINK ${OTA_JSON_INCLUDE_DIR}/nlohmann ${ota_json_dir}/nlohmann SYMBOLIC)
add_library(ota_json INTERFACE)
target_include_directories(ota_json SYSTEM INTERFACE ${ota_json_dir})
add_library(ota::json ALIAS ota_json)
