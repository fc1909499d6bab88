// The cabin sound's data in a PE/COFF object: read-only data in .rdata.

#include "cabin_data_incbin.hpp"

#define VL_BEGIN(name) ".globl " #name "\n" #name ":\n"
#define VL_END(name) ".globl " #name "_end\n" #name "_end:\n"

__asm__(VL_CABIN_DATA(".section .rdata,\"dr\"\n"));
