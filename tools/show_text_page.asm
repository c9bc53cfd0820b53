; A diskette boot sector that shows a saved 80x25 text page: the 4000 bytes
; of characters and attributes in the 8 sectors after it go straight to the
; colour text page, blinking attributes steady (bit 7 cleared), no cursor.
; scripts/screenshots.sh boots it in QEMU and takes the screen as a PNG.
; It writes "K" (or "E" when the read failed) to port E9h when done.
        org     7C00h
        bits    16
        xor     ax, ax
        mov     ds, ax
        mov     ss, ax
        mov     sp, 7C00h
        mov     ax, 0003h               ; 80x25 colour text, cleared
        int     10h
        mov     ah, 01h                 ; no cursor
        mov     cx, 2000h
        int     10h
        mov     ax, 0B800h
        mov     es, ax
        xor     bx, bx
        mov     ax, 0208h               ; read 8 sectors
        mov     cx, 0002h               ; cylinder 0, sector 2
        xor     dh, dh                  ; head 0; DL: the boot drive
        int     13h
        mov     al, 'E'
        jc      done
        mov     di, 1
        mov     cx, 2000
steady: and     byte [es:di], 7Fh
        add     di, 2
        loop    steady
        mov     al, 'K'
done:   out     0E9h, al
halt:   hlt
        jmp     halt
        times   510 - ($ - $$) db 0
        dw      0AA55h
