/* A DOS .COM: one 64 KiB segment, the file loaded at offset 100h behind
 * the PSP, execution starting at its first byte. Linked to ELF for the
 * size figures and the debugger; objcopy -O binary makes the .COM. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

COM_SIZE_BUDGET = 16384;     /* bytes of the file: where it stands, and a little room */
COM_SIZE_LIMIT = 32768;      /* the most a .COM of this program may ever take */
STACK_SIZE = 4096;

SECTIONS
{
	Psp = 0;                 /* the PSP lies below the program */
	PspTerminate = 0x0A;     /* its terminate address (int 22h) */
	. = 0x100;
	.text : {
		KEEP(*(.entry))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.data .data.*) }
	.init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
	__image_end = .;

	.bss (NOLOAD) : {
		__bss_start = .;
		*(.bss .bss.* COMMON)
		__bss_end = .;
	}
	.stack (NOLOAD) : ALIGN(16) {
		__stack_bottom = .;
		. += STACK_SIZE;
		__stack_top = .;
	}
	__paragraphs_needed = ABSOLUTE((__stack_top + 15) / 16);

	/DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(_start == 0x100, "the .COM entry point must be the first byte at 100h")
ASSERT(__image_end - 0x100 <= COM_SIZE_LIMIT,
       "TESSARK.COM is over its hard limit of 32 KiB: make the code or the texts smaller")
ASSERT(__image_end - 0x100 <= COM_SIZE_BUDGET,
       "TESSARK.COM is over its size budget of 16 KiB: make the code or the texts smaller")
ASSERT(__stack_top <= 0xFFF0, "code, data, .bss and stack no longer fit in the 64 KiB segment")
ASSERT(SIZEOF(.init_array) == 0,
       "a global needs a constructor, which the DOS start-up does not run: make it constant-initialised")
