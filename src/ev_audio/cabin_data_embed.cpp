// The cabin sound's generated data, assembled straight from its files into
// the program's read-only data: no byte-array source for 14 MB to compile.
// The stamp header changes with the data, so a compiler cache keyed on the
// preprocessed source never hands back an object with older bytes.

#include "cabin_data_stamp.hpp"

#if defined(_WIN32)
#define VL_DATA_SECTION ".section .rdata,\"dr\"\n"
#define VL_BEGIN(name) ".globl " #name "\n" #name ":\n"
#define VL_END(name) ".globl " #name "_end\n" #name "_end:\n"
#else
#define VL_DATA_SECTION ".section .rodata\n"
#define VL_BEGIN(name) ".globl " #name "\n.type " #name ", @object\n" #name ":\n"
#define VL_END(name) ".size " #name ", . - " #name "\n.globl " #name "_end\n" #name "_end:\n"
#endif

#define VL_INCBIN(name, file) \
  ".balign 16\n" VL_BEGIN(name) ".incbin \"" VL_CABIN_DATA_DIR "/" file "\"\n" VL_END(name)

__asm__(VL_DATA_SECTION VL_INCBIN(vl_cabin_kernels_data, "cabin_kernels.bin")
            VL_INCBIN(vl_cabin_texture_data, "cabin_texture.bin") ".ascii \"" VL_CABIN_DATA_STAMP
                                                                  "\"\n"
                                                                  ".text\n");
