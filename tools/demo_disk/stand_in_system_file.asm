; A stand-in for WINBOOT.SYS or IO.SYS on the demo disk. It has what the
; boot sector's loader checks ("MZ" at 0, "BJ" at 512) and, started at
; 0070:0200, says on the screen (and on QEMU's debug console, port E9h)
; which file it is, then halts the machine.
;
; Assemble with -DFILE_NAME='"WINBOOT.SYS"' (or IO.SYS) and -DWHAT='"..."'.
;
;   0000:0700 = 00700   the file's first sector ("MZ"), loaded by the loader
;   0000:0900 = 00900   offset 512: "BJ", then this code (CS = 0070h)

        bits    16
        cpu     8086
        org     0

%ifndef FILE_NAME
%error "assemble with -DFILE_NAME='\"NAME.SYS\"'"
%endif
%ifndef WHAT
%define WHAT "a stand-in for the real file"
%endif

        db      "MZ"
        times   512 - ($ - $$) db 0

        db      "BJ"
Start:
        push    cs
        pop     ds
        mov     si, Message
.next:
        lodsb
        test    al, al
        jz      .halt
        out     0E9h, al
        mov     ah, 0Eh
        mov     bx, 0007h
        int     10h
        jmp     .next
.halt:
        cli
        hlt
        jmp     .halt

Message:
        db      13, 10, "  ", FILE_NAME, " has been started.", 13, 10
        db      "  (", WHAT, ")", 13, 10, 0

        times   2048 - ($ - $$) db 0
