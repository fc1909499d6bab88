# Imported targets for the third-party libraries:
#   vl::cmark     cmark-gfm with its extensions (Markdown to HTML)
#   vl::utf8proc  Unicode case folding and white space
#   vl::curl      libcurl (native test stand-in of the HTTP client only)
# On Windows they are the static libraries that tools/build-windows-deps.sh
# cross-built from Debian's sources.

function(vl_import_library target header_name)
  cmake_parse_arguments(ARG "" "" "NAMES;DEFINES;DEPENDS" ${ARGN})
  find_path(${target}_INCLUDE ${header_name} REQUIRED)
  set(libs)
  foreach(n IN LISTS ARG_NAMES)
    if(WIN32)
      find_library(${target}_${n}_LIB NAMES lib${n}.a ${n} REQUIRED)
    else()
      find_library(${target}_${n}_LIB NAMES ${n} REQUIRED)
    endif()
    list(APPEND libs ${${target}_${n}_LIB})
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${${target}_INCLUDE})
  target_link_libraries(${target} INTERFACE ${libs} ${ARG_DEPENDS})
  if(WIN32 AND ARG_DEFINES)
    target_compile_definitions(${target} INTERFACE ${ARG_DEFINES})
  endif()
endfunction()

vl_import_library(vl_cmark cmark-gfm.h NAMES cmark-gfm-extensions cmark-gfm
  DEFINES CMARK_GFM_STATIC_DEFINE CMARK_GFM_EXTENSIONS_STATIC_DEFINE)
add_library(vl::cmark ALIAS vl_cmark)

vl_import_library(vl_utf8proc utf8proc.h NAMES utf8proc DEFINES UTF8PROC_STATIC)
add_library(vl::utf8proc ALIAS vl_utf8proc)

find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(CURL REQUIRED)
  add_library(vl::curl ALIAS CURL::libcurl)
endif()

if(VL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # cpp-httplib: natively Debian's compiled library; for Windows the
  # header-only form from Debian's source package (tools/build-windows-deps.sh).
  add_library(vl_httplib INTERFACE IMPORTED GLOBAL)
  if(WIN32)
    find_path(VL_HTTPLIB_INCLUDE httplib.h PATHS ${VL_WINDOWS_DEPS}/include/httplib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    target_link_libraries(vl_httplib INTERFACE ws2_32)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VL_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    set(VL_HTTPLIB_INCLUDE /usr/include)
    target_link_libraries(vl_httplib INTERFACE PkgConfig::VL_HTTPLIB)
  endif()
  target_include_directories(vl_httplib SYSTEM INTERFACE ${VL_HTTPLIB_INCLUDE})
  add_library(vl::httplib ALIAS vl_httplib)
endif()
if(VL_BUILD_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()
