# Libraries of the Windows build (mingw-w64 cross build), gathered in one interface target,
# vantora_windows_libraries. Per library:
#   nlohmann_json, {fmt},  header-only: the very headers the Linux build uses, from /usr/include
#   CLI11                  ({fmt} in its header-only mode), staged in a folder of their own so the
#                          rest of /usr/include (glibc) never reaches the Windows compiler.
#   cpp-httplib            header-only upstream; Debian's -dev package splits it into a Linux
#                          shared library, so the single header comes from Debian's source package.
#   RE2, utf8proc,         no mingw build in Debian: cross-built from Debian's source packages by
#   libjpeg-turbo          scripts/setup-windows-deps.sh, static, cached by input hash.
#   libcurl, OpenSSL       not needed: the operating system's own WinHTTP (TLS checked by Windows)
#                          and BCrypt (SHA-256, random bytes) serve behind src/platform/.
#   GIO                    not needed: the Recycle Bin is the shell's file operation.
# VANTORA_WINDOWS_DEPS names the folder the script installs into; when empty the script runs here
# (minutes the first time, a cache look-up afterwards).
set(VANTORA_WINDOWS_DEPS "" CACHE PATH "Cross-built Windows libraries (scripts/setup-windows-deps.sh)")
if(NOT VANTORA_WINDOWS_DEPS)
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/setup-windows-deps.sh"
    OUTPUT_VARIABLE deps_folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE deps_status)
  if(NOT deps_status EQUAL 0 OR NOT IS_DIRECTORY "${deps_folder}")
    message(FATAL_ERROR "scripts/setup-windows-deps.sh failed (${deps_status})")
  endif()
  set(VANTORA_WINDOWS_DEPS "${deps_folder}" CACHE PATH "Cross-built Windows libraries (scripts/setup-windows-deps.sh)" FORCE)
endif()
# Let find_package look there despite the toolchain's sysroot-only search.
list(APPEND CMAKE_FIND_ROOT_PATH "${VANTORA_WINDOWS_DEPS}")

set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(header nlohmann fmt CLI)
  if(NOT EXISTS "/usr/include/${header}")
    message(FATAL_ERROR "/usr/include/${header} is missing: install scripts/packages/core.txt")
  endif()
  file(CREATE_LINK "/usr/include/${header}" "${host_headers}/${header}" SYMBOLIC)
endforeach()

add_library(vantora_windows_libraries INTERFACE)
target_include_directories(vantora_windows_libraries SYSTEM INTERFACE "${VANTORA_WINDOWS_DEPS}/include" "${host_headers}")
target_compile_definitions(vantora_windows_libraries INTERFACE
  FMT_HEADER_ONLY=1 UTF8PROC_STATIC
  # Wide-character Windows calls; Windows 10 APIs (job objects nested, WinHTTP options).
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(vantora_windows_libraries INTERFACE
  "${VANTORA_WINDOWS_DEPS}/lib/libre2.a"
  "${VANTORA_WINDOWS_DEPS}/lib/libutf8proc.a"
  "${VANTORA_WINDOWS_DEPS}/lib/libturbojpeg.a"
  winhttp bcrypt shell32 advapi32 ole32 uuid ws2_32 mswsock)
# Big objects (the JSON-heavy files) exceed the default section count of the PE format.
target_compile_options(vantora_windows_libraries INTERFACE -Wa,-mbig-obj)
