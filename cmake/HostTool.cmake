# vl_host_tool(NAME SOURCES file... [HEADERS file...] [LIBS name...]) builds a
# small program that runs on the build machine during the build, in a cross
# build too, and sets NAME_EXE in the caller's scope to its path. It is built
# with optimisation whatever the build type and never with the sanitizers, so
# generating data stays fast; its sources may use only the standard library,
# the portable core headers under src/ and the build machine's own libraries
# named in LIBS (linked as -lNAME, never cross-built: the program embeds only
# what the tool writes).
function(vl_host_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LIBS" ${ARGN})
  set(libs)
  foreach(lib ${ARG_LIBS})
    list(APPEND libs -l${lib})
  endforeach()
  set(flags -std=c++20 -O2 -ffp-contract=off -fno-fast-math)
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE -Wall -Wextra ${flags})
    target_link_libraries(${name} PRIVATE ${libs})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host)
    set(${name}_EXE $<TARGET_FILE:${name}> PARENT_SCOPE)
    set(${name}_DEPENDS ${name} PARENT_SCOPE)
  else()
    find_program(VL_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(exe ${CMAKE_BINARY_DIR}/host/${name})
    set(launcher)
    if(CCACHE_PROGRAM)
      set(launcher ${CCACHE_PROGRAM})
    endif()
    add_custom_command(
      OUTPUT ${exe}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
      COMMAND ${launcher} ${VL_HOST_CXX} ${flags} -I${PROJECT_SOURCE_DIR}/src ${ARG_SOURCES} -o ${exe} ${libs}
      DEPENDS ${ARG_SOURCES} ${ARG_HEADERS}
      COMMENT "Building host tool ${name}"
      VERBATIM)
    set(${name}_EXE ${exe} PARENT_SCOPE)
    set(${name}_DEPENDS ${exe} PARENT_SCOPE)
  endif()
endfunction()
