# What the Windows build needs besides the sources: the resource compiler, the Windows API
# level, the header-only libraries and, when cross-built, the Wine runner of the tests.
enable_language(RC)

# Windows 7 API level: inet_pton, GetAdaptersAddresses and SHGetKnownFolderPath are there.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# cpp-httplib, nlohmann-json, SimpleIni and Boost (Beast, Asio) are header-only libraries. Debian installs them into
# /usr/include, which must not reach the Windows compiler (glibc's headers live there too), so a
# cross build copies them into the build tree. Debian's httplib.h is the declaration half of a
# split build whose other half is a Linux library: the whole header comes from the Debian
# source package of the same version, which scripts/deps.sh windows unpacks. On Windows they
# are found where the package manager put them (CMAKE_PREFIX_PATH, e.g. vcpkg's include folder).
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(LANSPOTTER_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
  set(LANSPOTTER_WHOLE_HTTPLIB_DIR /usr/local/share/lanspotter-windows/include CACHE PATH
      "Folder of the whole (not split) httplib.h of the Debian source package")
  find_file(LANSPOTTER_HEADER_httplib_h httplib.h PATHS ${LANSPOTTER_WHOLE_HTTPLIB_DIR}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(LANSPOTTER_HEADER_SimpleIni_h SimpleIni.h PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  find_file(LANSPOTTER_HEADER_nlohmann_json_hpp nlohmann/json.hpp PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  foreach(var httplib_h SimpleIni_h nlohmann_json_hpp)
    if(NOT LANSPOTTER_HEADER_${var})
      message(FATAL_ERROR "${var} not found: run scripts/deps.sh windows")
    endif()
  endforeach()
  # configure_file gives a changed copy a new time stamp, so that its users are rebuilt.
  configure_file(${LANSPOTTER_HEADER_httplib_h} ${LANSPOTTER_THIRD_PARTY_INCLUDE}/httplib.h COPYONLY)
  configure_file(${LANSPOTTER_HEADER_SimpleIni_h} ${LANSPOTTER_THIRD_PARTY_INCLUDE}/SimpleIni.h
                 COPYONLY)
  get_filename_component(nlohmann_dir ${LANSPOTTER_HEADER_nlohmann_json_hpp} DIRECTORY)
  file(COPY ${nlohmann_dir} DESTINATION ${LANSPOTTER_THIRD_PARTY_INCLUDE})
  # Boost's headers are many and the same for every platform: linked, not copied.
  find_path(LANSPOTTER_DIR_boost boost/beast/http.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LANSPOTTER_DIR_boost)
    message(FATAL_ERROR "boost/beast/http.hpp not found: run scripts/deps.sh windows")
  endif()
  file(CREATE_LINK ${LANSPOTTER_DIR_boost}/boost ${LANSPOTTER_THIRD_PARTY_INCLUDE}/boost SYMBOLIC)
else()
  set(LANSPOTTER_THIRD_PARTY_INCLUDE)
  foreach(header httplib.h SimpleIni.h nlohmann/json.hpp boost/beast/http.hpp)
    string(MAKE_C_IDENTIFIER ${header} var)
    find_path(LANSPOTTER_DIR_${var} ${header} REQUIRED)
    list(APPEND LANSPOTTER_THIRD_PARTY_INCLUDE ${LANSPOTTER_DIR_${var}})
  endforeach()
endif()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${LANSPOTTER_THIRD_PARTY_INCLUDE}")
add_library(lanspotter_httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(lanspotter_httplib PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${LANSPOTTER_THIRD_PARTY_INCLUDE}"
                      INTERFACE_LINK_LIBRARIES ws2_32)
add_library(lanspotter_boost INTERFACE IMPORTED GLOBAL)
set_target_properties(lanspotter_boost PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${LANSPOTTER_THIRD_PARTY_INCLUDE}"
                      INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
# Debian links SimpleIni's char instantiation from a library called simpleini; here the
# header's own implementation (SI_IMPLEMENTATION in Debian's copy) serves, under the same name.
add_library(simpleini INTERFACE IMPORTED GLOBAL)
set_target_properties(simpleini PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${LANSPOTTER_THIRD_PARTY_INCLUDE}"
                      INTERFACE_COMPILE_DEFINITIONS SI_IMPLEMENTATION)

if(CMAKE_CROSSCOMPILING)
  # Every Windows program of the tests runs under Wine inside a network namespace of its own,
  # which a fixture test makes and removes (tests/wine). The name is fixed per build tree.
  string(MD5 build_id ${CMAKE_BINARY_DIR})
  string(SUBSTRING ${build_id} 0 8 build_id)
  set(LANSPOTTER_WINE_NETNS lanspotter-wine-${build_id})
  set(LANSPOTTER_WINE_PREFIX /tmp/lanspotter-wine-${build_id})
  set(LANSPOTTER_WINE_RUNNER ${CMAKE_BINARY_DIR}/wine-run)
  configure_file(${PROJECT_SOURCE_DIR}/tests/wine/wine-run.in ${LANSPOTTER_WINE_RUNNER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                 WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LANSPOTTER_WINE_RUNNER})
endif()

# The version resource, compiled by windres into each executable that reads its version.
configure_file(${PROJECT_SOURCE_DIR}/src/diag/version.rc.in ${CMAKE_BINARY_DIR}/version.rc @ONLY)
function(lanspotter_version_resource target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version.rc)
endfunction()

# The window needs Qt 6 built for mingw-w64, which Debian does not ship: scripts/deps.sh windows
# unpacks or builds it into this prefix. Without it the build is the scanner's alone.
if(LANSPOTTER_BUILD_GUI AND CMAKE_CROSSCOMPILING)
  set(LANSPOTTER_QT_MINGW_PREFIX /opt/qt6-mingw64-6.4.2 CACHE PATH
      "Qt 6 for mingw-w64 (scripts/build-qt-mingw.sh)")
  list(APPEND CMAKE_FIND_ROOT_PATH ${LANSPOTTER_QT_MINGW_PREFIX})
  # moc, rcc and uic are Debian's own, of the same Qt release.
  set(QT_HOST_PATH /usr CACHE PATH "Prefix of Qt's host tools")
  file(GLOB host_tools LIST_DIRECTORIES true /usr/lib/*/cmake/Qt6CoreTools)
  if(host_tools)
    list(GET host_tools 0 host_tools)
    get_filename_component(host_tools ${host_tools} DIRECTORY)
    set(QT_HOST_PATH_CMAKE_DIR ${host_tools} CACHE PATH "CMake folder of Qt's host tools")
  endif()
  find_package(Qt6 6.4 QUIET COMPONENTS Widgets Network)
  if(NOT Qt6Widgets_FOUND)
    message(STATUS "The window is not built: no Qt 6 for mingw-w64 in ${LANSPOTTER_QT_MINGW_PREFIX}"
                   " (scripts/deps.sh windows installs it)")
    set(LANSPOTTER_BUILD_GUI OFF)
  endif()
endif()
