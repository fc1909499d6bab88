# Compiler settings shared by every target of the project.
#
# Floating point: no fast-math and no contraction into fused multiply-add, so
# the Linux and the Windows builds compute the same bits.

set(VL_COMMON_FLAGS -Wall -Wextra -Wpedantic -ffp-contract=off -fno-fast-math)
if(VL_WERROR)
  list(APPEND VL_COMMON_FLAGS -Werror)
endif()
if(VL_SANITIZE)
  set(VL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

# Applies the project's flags to a target of our own (never to third-party code).
function(vl_target_defaults target)
  target_compile_options(${target} PRIVATE ${VL_COMMON_FLAGS} ${VL_SANITIZE_FLAGS})
  if(VL_SANITIZE)
    target_link_options(${target} PRIVATE ${VL_SANITIZE_FLAGS})
    # Lets a long property test run a sample of its cases there.
    target_compile_definitions(${target} PRIVATE VL_SANITIZED_BUILD=1)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# A static library of the core: vl_core_library(name SOURCES ... DEPENDS ...).
function(vl_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  vl_target_defaults(${name})
endfunction()
