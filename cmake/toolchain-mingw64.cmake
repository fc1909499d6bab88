# Cross-build for 64-bit Windows with mingw-w64, posix thread model (std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VL_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VL_MINGW_TRIPLE}-windres)

# Cross-built third-party libraries (cmark-gfm, utf8proc, googletest) live here.
# The environment variable VL_WINDOWS_DEPS may point at a shared copy.
# Collapsed to a plain absolute path: the paths found under it are cached,
# and a cached path comes back collapsed on the next configure, which would
# change every compile command once and rebuild the whole program.
if(DEFINED ENV{VL_WINDOWS_DEPS})
  get_filename_component(VL_WINDOWS_DEPS "$ENV{VL_WINDOWS_DEPS}/prefix" ABSOLUTE)
else()
  get_filename_component(VL_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VL_MINGW_TRIPLE} ${VL_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${VL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no libstdc++, libgcc or winpthread DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows test binaries run under Wine in the project's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
