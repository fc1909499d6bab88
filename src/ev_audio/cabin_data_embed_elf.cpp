// The cabin sound's data in an ELF object: typed and sized symbols.

#include "cabin_data_incbin.hpp"

#define VL_BEGIN(name) ".globl " #name "\n.type " #name ", @object\n" #name ":\n"
#define VL_END(name) ".size " #name ", . - " #name "\n.globl " #name "_end\n" #name "_end:\n"

__asm__(VL_CABIN_DATA(".section .rodata\n"));
