#pragma once

// The cabin sound's generated data, assembled straight from its files into
// the program's read-only data: no byte-array source for 14 MB to compile.
// The stamp header changes with the data, so a compiler cache keyed on the
// preprocessed source never hands back an object with older bytes.
//
// Included by the one file of the build's object format
// (cabin_data_embed_elf.cpp or cabin_data_embed_coff.cpp), which defines
// VL_BEGIN(name) and VL_END(name): that format's lines around a symbol's data.

#include "cabin_data_stamp.hpp"

#define VL_INCBIN(name, file) \
  ".balign 16\n" VL_BEGIN(name) ".incbin \"" VL_CABIN_DATA_DIR "/" file "\"\n" VL_END(name)

// The two data files in `section`, then the stamp.
#define VL_CABIN_DATA(section)                                                              \
  section VL_INCBIN(vl_cabin_kernels_data, "cabin_kernels.bin")                             \
      VL_INCBIN(vl_cabin_texture_data, "cabin_texture.bin") ".ascii \"" VL_CABIN_DATA_STAMP \
                                                            "\"\n"                          \
                                                            ".text\n"
