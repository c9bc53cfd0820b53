; A plain master boot record for the demo disk: it moves itself to 0:0600,
; loads the active partition's first sector to 0:7C00 by the entry's start
; cylinder, head and sector, and jumps there with DL = 80h. Failures are
; told on the screen.
;
;   0000:0600 = 00600   this code after the move, partition table at 07BEh
;   0000:7C00 = 07C00   where the BIOS put it; then the partition's sector

        bits    16
        cpu     8086
        org     0600h

PartitionTable  equ     07BEh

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
        mov     si, PartitionTable
.entry:
        cmp     byte [si], 80h
        je      .load
        add     si, 16
        cmp     si, PartitionTable + 64
        jb      .entry
        mov     si, NoActive
        jmp     short Fail

.load:
        mov     dx, [si]                ; DL = 80h, DH = head
        mov     cx, [si+2]              ; CL = sector, CH = cylinder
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

; Fail: show the zero-ended text at SI, then halt.
Fail:
        lodsb
        test    al, al
        jz      .halt
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        jmp     Fail
.halt:
        cli
        hlt
        jmp     .halt

NoActive        db      "No active partition.", 0
ReadFailed      db      "Cannot read the active partition's boot sector.", 0
NoSignature     db      "The active partition's boot sector has no 55AAh signature.", 0

        times   446 - ($ - $$) db 0
        ; the partition table and the signature are written by the demo disk tool
