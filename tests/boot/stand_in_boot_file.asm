; A stand-in for WINBOOT.SYS and IO.SYS in the boot tests: "MZ" at 0, "BJ"
; at 512 (executed as inc dx, dec dx), 4 sectors long. Started at 0070:0200,
; it reports on the debug console (port E9h) which file it is and the state
; the boot sector handed over, then ends QEMU through isa-debug-exit (exit
; status 2*1+1 = 3). Assemble with -DFILE_TAG='"WINBOOT"' or '"IO"'.
;
; Report, one line of space-separated key=value fields, numbers in hex:
;   file=TAG bp= ds= es= ss= sp= dl=    registers at entry
;   stack=w0,w1,w2,w3                    the four words at SS:SP
;   data=dddddddd                        the dword at 0000:7BFC
;   vector=ssss:oooo                     int 1Eh vector (0000:0078)
;   table=22 hex digits                  the 11 bytes the vector points to
;   old=22 hex digits                    the 11 bytes at stack words w3:w2
;   sector=128 hex digits                bytes 0-63 of 0000:7C00
;   tails=t1,t2,t3,t4                    last word of each loaded sector

        bits    16
        cpu     8086
        org     0                       ; CS = 0070h: offsets are file offsets

%ifndef FILE_TAG
%error define FILE_TAG
%endif

DebugPort       equ     0E9h
ExitPort        equ     0F4h

        db      "MZ"
        times   510-($-$$) db 0
        dw      0A001h                  ; tail of sector 1
        db      "BJ"
Entry:
        mov     [cs:SavedBp], bp
        mov     [cs:SavedDs], ds
        mov     [cs:SavedEs], es
        mov     [cs:SavedSs], ss
        mov     [cs:SavedSp], sp
        mov     [cs:SavedDl], dl
        push    cs
        pop     ds
        cld

        mov     si, FileText
        call    Text
        mov     si, BpText
        mov     ax, [SavedBp]
        call    Field
        mov     si, DsText
        mov     ax, [SavedDs]
        call    Field
        mov     si, EsText
        mov     ax, [SavedEs]
        call    Field
        mov     si, SsText
        mov     ax, [SavedSs]
        call    Field
        mov     si, SpText
        mov     ax, [SavedSp]
        call    Field
        mov     si, DlText
        call    Text
        mov     al, [SavedDl]
        call    Hex8

        mov     si, StackText           ; four words at SS:SP
        call    Text
        mov     es, [SavedSs]
        mov     bx, [SavedSp]
        mov     cx, 4
.stackWord:
        mov     ax, [es:bx]
        call    Hex16
        add     bx, 2
        mov     al, ','
        cmp     cx, 1
        jne     .comma
        mov     al, ' '
.comma:
        out     DebugPort, al
        loop    .stackWord

        xor     ax, ax
        mov     es, ax
        mov     si, DataText
        call    Text
        mov     ax, [es:7BFEh]
        call    Hex16
        mov     ax, [es:7BFCh]
        call    Hex16

        mov     si, VectorText
        call    Text
        mov     ax, [es:007Ah]
        call    Hex16
        mov     al, ':'
        out     DebugPort, al
        mov     ax, [es:0078h]
        call    Hex16

        mov     si, TableText
        call    Text
        les     bx, [es:0078h]
        mov     cx, 11
        call    HexBytes

        mov     si, OldText
        call    Text
        mov     es, [SavedSs]
        mov     bx, [SavedSp]
        les     bx, [es:bx+4]
        mov     cx, 11
        call    HexBytes

        mov     si, SectorText
        call    Text
        xor     bx, bx
        mov     es, bx
        mov     bx, 7C00h
        mov     cx, 64
        call    HexBytes

        mov     si, TailsText
        call    Text
        mov     ax, [510]
        call    Hex16
        mov     bx, 1022
.tail:
        mov     si, TailSeparator
        mov     ax, [bx]
        call    Field
        add     bx, 512
        cmp     bx, 2046
        jbe     .tail
        mov     al, 10
        out     DebugPort, al

        mov     al, 1
        out     ExitPort, al
.halt:
        hlt
        jmp     .halt

; Field: write the text at SI, then AX as 4 hex digits.
; Call with: SI = text, AX = value. Clobbers: AX, SI.
Field:
        push    ax
        call    Text
        pop     ax
        ; falls through

; Hex16: write AX as 4 hex digits. Clobbers: AX.
Hex16:
        push    ax
        mov     al, ah
        call    Hex8
        pop     ax
        ; falls through

; Hex8: write AL as 2 hex digits. Clobbers: AX.
Hex8:
        push    cx
        push    ax
        mov     cl, 4
        shr     al, cl
        call    .digit
        pop     ax
        pop     cx
.digit:
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A'-'9'-1
.out:
        out     DebugPort, al
        ret

; HexBytes: write CX bytes at ES:BX as hex digits. Clobbers: AX, BX, CX.
HexBytes:
        mov     al, [es:bx]
        call    Hex8
        inc     bx
        loop    HexBytes
        ret

; Text: write the zero-ended text at SI. Clobbers: AL, SI.
Text:
        lodsb
        test    al, al
        jz      .done
        out     DebugPort, al
        jmp     Text
.done:
        ret

FileText:       db      "file=", FILE_TAG, 0
BpText:         db      " bp=", 0
DsText:         db      " ds=", 0
EsText:         db      " es=", 0
SsText:         db      " ss=", 0
SpText:         db      " sp=", 0
DlText:         db      " dl=", 0
StackText:      db      " stack=", 0
DataText:       db      "data=", 0
VectorText:     db      " vector=", 0
TableText:      db      " table=", 0
OldText:        db      " old=", 0
SectorText:     db      " sector=", 0
TailsText:      db      " tails=", 0
TailSeparator:  db      ",", 0

SavedBp:        dw      0
SavedDs:        dw      0
SavedEs:        dw      0
SavedSs:        dw      0
SavedSp:        dw      0
SavedDl:        db      0

%if $-$$ > 1022
%error the stand-in code runs into the tail of sector 2
%endif
        times   1022-($-$$) db 0
        dw      0A002h
        times   1534-($-$$) db 0
        dw      0A003h
        times   2046-($-$$) db 0
        dw      0A004h
