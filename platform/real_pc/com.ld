/* A .COM program: one segment, loaded at offset 100h, the start-up first;
   code, constants and data, then .bss, which the start-up clears. The stack
   is the top of the segment, above everything here. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS {
    . = 0x100;
    .text : { KEEP(*(.startup)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.*) *(COMMON) __bss_end = .; }
    /DISCARD/ : { *(.eh_frame) *(.comment) *(.note*) }
    ASSERT(__bss_end <= 0xF000, "more than a .COM holds below its stack")
    ASSERT(SIZEOF(.init_array) == 0, "a constructor to run before the program: the start-up runs none")
}
