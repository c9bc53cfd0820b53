; A plain master boot record for the demo disk and the boot tests: it moves
; itself out of the way, loads the active partition's first sector to
; 0000:7C00 by the partition entry's start cylinder, head and sector, and
; jumps there with DL = 80h. Each start is reported as "MBR" on QEMU's debug
; console (port E9h), so a test can count boots; a failure is told there
; and on the screen.
;
;   0000:0600 = 00600   this code after the move, with the partition table
;   0000:7C00 = 07C00   where the BIOS loads it; then the partition's sector

        bits    16
        cpu     8086
        org     0600h

DebugPort       equ     0E9h
PartitionTable  equ     07BEh           ; after the move

Start:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 7C00h
        mov     ds, ax
        mov     es, ax
        sti
        cld
        mov     si, 7C00h
        mov     di, 0600h
        mov     cx, 256
        rep     movsw
        jmp     0:Moved

Moved:
        mov     si, Hello
        call    Report
        mov     si, PartitionTable
.nextEntry:
        cmp     byte [si], 80h          ; active?
        je      .load
        add     si, 16
        cmp     si, PartitionTable + 64
        jb      .nextEntry
        mov     si, NoActive
        jmp     short Fail

.load:
        mov     dx, [si]                ; DL = 80h (the flag), DH = head
        mov     cx, [si+2]              ; CL = sector and cylinder bits 8-9
        mov     bx, 7C00h
        mov     ax, 0201h
        int     13h
        mov     si, ReadFailed
        jc      Fail
        cmp     word [7DFEh], 0AA55h
        mov     si, NoSignature
        jne     Fail
        mov     dl, 80h
        jmp     0:7C00h

; Report: write the zero-ended text at DS:SI to the debug console.
; Call with: SI = text. Clobbers: AL, SI.
Report:
        lodsb
        test    al, al
        jz      .done
        out     DebugPort, al
        jmp     Report
.done:
        ret

; Fail: report the text at SI on the debug console and the screen, and
; stop the machine.
Fail:
        push    si
        call    Report
        pop     si
.show:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        jmp     .show
.halt:
        hlt
        jmp     .halt

Hello:          db      "MBR", 10, 0
NoActive:       db      "MBR: no active partition", 10, 0
ReadFailed:     db      "MBR: read failed", 10, 0
NoSignature:    db      "MBR: no boot signature", 10, 0

%if $-$$ > 1BEh
%error the MBR code runs into the partition table
%endif
        times   1BEh-($-$$) db 0        ; partition table, written by whoever makes the disk
        times   64 db 0
        dw      0AA55h
