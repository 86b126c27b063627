# The Windows build links the same libraries as the Linux one, built for the target by
# scripts/windows (found through CMAKE_PREFIX_PATH), under the names the layers link on Linux.
set(KAD_WINDOWS_HEADERS "" CACHE PATH "folder holding Debian's SimpleIni.h, CLI/ and nlohmann/ for the Windows build")
if(NOT EXISTS "${KAD_WINDOWS_HEADERS}/SimpleIni.h" OR NOT EXISTS "${KAD_WINDOWS_HEADERS}/CLI/CLI.hpp"
   OR NOT EXISTS "${KAD_WINDOWS_HEADERS}/nlohmann/json.hpp")
  message(FATAL_ERROR "KAD_WINDOWS_HEADERS must name the folder of SimpleIni.h, CLI/ and nlohmann/ (scripts/windows prepares it)")
endif()

find_package(libzip CONFIG REQUIRED)
find_path(KAD_HTTPLIB_INCLUDE httplib.h REQUIRED)

add_library(PkgConfig::CURL INTERFACE IMPORTED GLOBAL)
find_package(CURL CONFIG QUIET)
if(CURL_FOUND)  # MSYS2's libcurl
  target_link_libraries(PkgConfig::CURL INTERFACE CURL::libcurl)
else()
  # The cross build's libcurl, built by its own makefile for MinGW, which installs no CMake
  # package: the static library and what it calls in Windows (Winsock, the certificate store,
  # the random source).
  find_package(ZLIB REQUIRED)
  find_path(KAD_CURL_INCLUDE curl/curl.h REQUIRED)
  find_library(KAD_CURL_LIBRARY curl REQUIRED)
  target_include_directories(PkgConfig::CURL INTERFACE ${KAD_CURL_INCLUDE})
  target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
  target_link_libraries(PkgConfig::CURL INTERFACE ${KAD_CURL_LIBRARY} ZLIB::ZLIB ws2_32 crypt32 bcrypt)
endif()
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED GLOBAL)
target_link_libraries(PkgConfig::LIBZIP INTERFACE libzip::zip)
add_library(PkgConfig::SIMPLEINI INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::SIMPLEINI INTERFACE ${KAD_WINDOWS_HEADERS})
# Debian builds SimpleIni's implementation into a shared library of its own; its header holds
# the implementation as well, compiled in here.
target_compile_definitions(PkgConfig::SIMPLEINI INTERFACE SI_IMPLEMENTATION)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${KAD_HTTPLIB_INCLUDE})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)
# Debian's nlohmann-json3-dev is header-only: its headers serve the Windows build as they are.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KAD_WINDOWS_HEADERS})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 INTERFACE ${KAD_WINDOWS_HEADERS})

# Windows 8 and later: the calls the platform layer makes (WSAPoll, CancelIoEx, ...).
add_compile_definitions(_WIN32_WINNT=0x0602 WINVER=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# MinGW's GCC 12 warns, wrongly, of overlapping copies in std::string concatenations it inlines
# at -O2 (a known fault of that compiler release).
add_compile_options(-Wno-restrict)
