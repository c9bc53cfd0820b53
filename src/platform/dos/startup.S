/* TESSARK.COM's start-up and its interrupt handlers.
 *
 * DOS loads a .COM at PSP:0100 with CS = DS = ES = SS = the PSP's segment;
 * everything lives in that one 64 KiB segment (tessark_com.ld):
 *
 *	0000-00ff  PSP: 0002 segment after our memory block, 0080 command tail
 *	0100-      .entry (this file, first), .text, .rodata, .data: the file
 *	           .bss, cleared here
 *	           the stack, __stack_bottom up to __stack_top; SP starts at the top
 *
 * Nothing here assumes more than an 8086 until the processor check has
 * passed; the assembler holds the check to 8086 instructions.
 */
#undef i386			/* the preprocessor's, not the assembler's */

	.code16
	.section .entry, "ax"
	.globl	_start
_start:
	.arch	i8086
	/* FLAGS bits 12-15 stay set on an 8086/8088 and stay clear on a 286
	 * in real mode; a 386 lets NT and IOPL (bits 12-14) be set. */
	pushf
	popw	%bx			/* FLAGS as DOS left them */
	movw	%bx, %ax
	andw	$0x0fff, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	andw	$0xf000, %ax
	cmpw	$0xf000, %ax
	je	no_386			/* 8086 or 8088 */
	movw	%bx, %ax
	orw	$0x7000, %ax
	pushw	%ax
	popf
	pushf
	popw	%ax
	pushw	%bx
	popf				/* FLAGS back as they were */
	testw	$0x7000, %ax
	jnz	is_386			/* 286: NT and IOPL stuck at 0 */
no_386:
	movw	$cpu_message, %dx
	movw	$cpu_message_end - cpu_message, %cx
	jmp	refuse

	.arch	i386
is_386:
	/* The memory block DOS gave us must reach the top of the stack. */
	movw	0x02, %ax
	movw	%cs, %bx
	subw	%bx, %ax
	cmpw	$__paragraphs_needed, %ax
	jae	1f
	movw	$memory_message, %dx
	movw	$memory_message_end - memory_message, %cx
	jmp	refuse
1:
	/* DOS leaves the high halves of ESP and EBP as they were; the
	 * compiled code addresses with 32-bit registers. */
	movl	$__stack_top, %esp
	xorl	%ebp, %ebp
	cld
	movw	$__bss_start, %di
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	movw	%cs, OwnStack + 4
	calll	DosMain			/* never returns */

/* Refuses to run, before anything else was done.
 * Call with: DX message, CX its length. Ends the program, exit code 0. */
refuse:
	movw	$1, %bx			/* standard output */
	movb	$0x40, %ah
	int	$0x21
	movw	$0x4c00, %ax
	int	$0x21

cpu_message:
	.ascii	"This program requires an 80386 or later processor.\r\n"
cpu_message_end:
memory_message:
	.ascii	"Not enough memory to run this program.\r\n"
memory_message_end:

	.text
/* int 1Bh, Ctrl-Break (from the BIOS keyboard interrupt): only sets the
 * pending-break mark, which the console acts on at its next output. */
	.globl	BreakHandler
BreakHandler:
	movb	$1, %cs:BreakPending
	iret

/* int 23h, a Ctrl-C that DOS reports during one of its calls: the program
 * ends with exit code 255, its vectors put back. DOS calls it on our own
 * stack with the registers of the interrupted call. */
	.globl	CtrlCHandler
CtrlCHandler:
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movzwl	%sp, %esp
	cld
	movl	$255, %eax
	calll	DosExit			/* DosExit(uint8_t), regparm: AL */

/* int 24h, a DOS critical error. Where DOS allows Fail (AH bit 3; DOS 3.1
 * and later for handle calls): remembers the error code (DI, low byte) and
 * answers Fail (AL = 3), so the call returns with an error instead of asking
 * Abort, Retry, Fail. Where it does not, DOS would turn Fail into Abort and
 * end the program past its own exit; the program ends itself instead, with
 * the run-time error report. DOS's frames stay behind on the stack: DOS is
 * consistent again from the next call above 0Ch, which the report's write is.
 * DOS calls it with interrupts off, DS and ES its own. */
	.globl	CriticalErrorHandler
CriticalErrorHandler:
	testb	$0x08, %ah
	jz	1f
	movw	%di, %cs:CriticalError
	movb	$0, %cs:CriticalError + 1
	movb	$3, %al
	iret
1:
	sti
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movw	%ax, %ss
	movl	$__stack_top, %esp
	cld
	movw	%di, %ax
	calll	CriticalErrorExit	/* CriticalErrorExit(uint8_t), regparm: AL */

/* PSP:000Ah while the program runs, where DOS goes once it has ended a
 * program (after copying it into int 22h). DosExit puts the parent's
 * address back first, so only an ending that DOS takes by itself comes
 * here, such as an Abort. DOS has then restored 22h-24h from the PSP, but
 * not 1Bh: RestoreVectors puts every vector back, 22h included, and the
 * parent gets its registers and stack as DOS left them. The program's
 * memory is freed by now but not yet reused; its stack serves once more. */
	.globl	TerminateHandler
TerminateHandler:
	movl	%esp, %cs:ParentStack
	movw	%ss, %cs:ParentStack + 4
	lssl	%cs:OwnStack, %esp
	pushfl
	pushal
	pushw	%ds
	pushw	%es
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es
	cld
	calll	RestoreVectors
	popw	%es
	popw	%ds
	popal
	popfl
	lssl	%cs:ParentStack, %esp
	ljmpw	*%cs:SavedTerminate

	.data
OwnStack:			/* ESP, SS for lss; SS set at the start */
	.long	__stack_top
	.word	0

	.bss
ParentStack:			/* ESP, SS as DOS left them for the parent */
	.skip	6

	.section .note.GNU-stack, "", @progbits
