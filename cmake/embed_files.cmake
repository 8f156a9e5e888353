# vantora_embed_folder(<target> <folder>): a static library exposing every file below
# <folder> through vantora::embedded_files() (see src/bridge/embedded_files.hpp).
add_executable(vantora_embed_tool "${CMAKE_CURRENT_LIST_DIR}/embed_files.cpp")
set_target_properties(vantora_embed_tool PROPERTIES CXX_STANDARD 20)

function(vantora_embed_folder target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND vantora_embed_tool "${out}" "${folder}" ${files}
    DEPENDS vantora_embed_tool ${files}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
endfunction()
