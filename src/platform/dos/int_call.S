/* IntCall: the one way to a BIOS or DOS service. Loads a RegisterFrame,
 * issues the interrupt, stores what the service returned and puts the C++
 * environment back (the callee-saved registers whole, DS = ES = CS, DF clear).
 *
 * Call with (regparm 3, from 32-bit code in a 16-bit segment, calll; no
 * arguments on the stack, so the callee-pops convention of -mrtd is retl):
 *	AL	interrupt number
 *	EDX	input frame (offset in our segment)
 *	ECX	output frame, may be the input frame
 * Returns:	nothing; the output frame holds DI SI BP - BX DX CX AX ES DS FLAGS
 *		as the service left them.
 * Clobbers:	EAX ECX EDX, FS and GS untouched.
 *
 * Stack while the service runs (hex offsets from SP after the input copy):
 *	+00  the input frame, consumed by popa/pop es/pop ds/popf
 *	+16  EDI ESI EBP ESP EBX EDX ECX EAX   (pushal, so the ECX slot is +2e)
 *	+36  EFLAGS                            (pushfl)
 *	+3a  return address                    (calll)
 */
#include "platform/dos/register_frame.h"

	.code16
	.text
	.globl	IntCall
	.type	IntCall, @function
IntCall:
	cmpb	%al, int_number		/* the interrupt number lives in the  */
	je	1f			/* instruction itself                  */
	movb	%al, int_number
	jmp	1f			/* flush the prefetch queue (386/486) */
1:
	pushfl
	pushal

	subw	$FRAME_SIZE, %sp
	movw	%dx, %si
	movw	%sp, %di
	movw	$FRAME_SIZE / 2, %cx
	rep movsw

	popaw
	popw	%es
	popw	%ds
	popfw

	.byte	0xcd			/* int */
int_number:
	.byte	0

	pushfw
	pushw	%ds
	pushw	%es
	pushaw

	cld
	movzwl	%sp, %esp		/* a service may leave the high half set */
	movw	%cs, %ax
	movw	%ax, %ds
	movw	%ax, %es

	movw	FRAME_SIZE + 0x18(%esp), %di	/* the caller's ECX: output frame */
	movw	%sp, %si
	movw	$FRAME_SIZE / 2, %cx
	rep movsw
	addw	$FRAME_SIZE, %sp

	popal
	popfl
	retl
	.size	IntCall, . - IntCall

/* FlushWrites: what DOS and a resident write-behind disk cache keep back,
 * written to the disk. DOS's buffers first (int 21h AH=0Dh), so that the
 * cache then writes them too: int 2Fh AX=4A10h BX=0001h, once the cache's
 * installation check (BX=0000h) has answered AX=BABEh. CX=EBABh with the
 * check, or a compressed-drive driver without a cache ends the caller.
 * Not through IntCall: three calls with nothing to read back but AX take
 * less code here than three frames filled in C++. The cache returns its
 * figures in BX CX DX SI DI BP and may change DS, so everything is kept.
 * Call with: nothing (calll, from flush_writes.h). Returns: nothing.
 * Clobbers: the flags only. */
	.globl	FlushWrites
	.type	FlushWrites, @function
FlushWrites:
	pushal
	pushw	%ds
	pushw	%es
	movb	$0x0d, %ah
	int	$0x21
	movw	$0x4a10, %ax
	xorw	%bx, %bx
	movw	$0xebab, %cx
	int	$0x2f
	cmpw	$0xbabe, %ax
	jne	1f
	movw	$0x4a10, %ax
	movw	$1, %bx
	int	$0x2f
1:
	cld
	movzwl	%sp, %esp		/* a service may leave the high half set */
	popw	%es
	popw	%ds
	popal
	retl
	.size	FlushWrites, . - FlushWrites

	.section .note.GNU-stack, "", @progbits
