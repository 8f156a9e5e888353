# vantora_embed_folder(<target> <folder>): a static library exposing every file below
# <folder> through vantora::embedded_files() (see src/bridge/embedded_files.hpp).
if(CMAKE_CROSSCOMPILING)
  # The tool runs during the build, so it is built for the build machine, once, at configure time.
  set(VANTORA_EMBED_TOOL "${CMAKE_BINARY_DIR}/host/vantora_embed_tool")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/host")
  execute_process(COMMAND c++ -std=c++20 -O1 -o "${VANTORA_EMBED_TOOL}" "${CMAKE_CURRENT_LIST_DIR}/embed_files.cpp"
    RESULT_VARIABLE embed_tool_status)
  if(NOT embed_tool_status EQUAL 0)
    message(FATAL_ERROR "Could not build the host tool ${VANTORA_EMBED_TOOL}")
  endif()
else()
  add_executable(vantora_embed_tool "${CMAKE_CURRENT_LIST_DIR}/embed_files.cpp")
  set_target_properties(vantora_embed_tool PROPERTIES CXX_STANDARD 20)
  set(VANTORA_EMBED_TOOL vantora_embed_tool)
endif()

function(vantora_embed_folder target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${VANTORA_EMBED_TOOL}" "${out}" "${folder}" ${files}
    DEPENDS "${VANTORA_EMBED_TOOL}" ${files}
    COMMENT "Embedding ${folder}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/src")
endfunction()
