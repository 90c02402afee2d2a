# Built-in files: every file under a resources folder, laid out by its
# private-folder relative name, is compiled into a generated table of
# (resource name, resource type, bytes). The table is rebuilt whenever a file
# changes, is added or is removed; two files with the same name and type stop
# the build.

# zelk_add_resources(<target> <resources folder> DEPS <targets...>)
# A static library whose RegisterBuiltInResources() registers every file.
function(zelk_add_resources target root)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${root}/*)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DOUT=${_out}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${_files} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding built-in files of ${root}"
    VERBATIM)
  add_library(${target} STATIC ${_out})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()
