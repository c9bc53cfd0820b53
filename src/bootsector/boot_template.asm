; The boot sector TESSARK installs on a FAT16 partition: a placeholder BPB
; (replaced by the partition's own bytes 3-61 at install time) and a loader
; that starts WINBOOT.SYS, or IO.SYS when the root directory lacks it.
;
; Memory map while the loader runs (segment:offset = linear):
;
;   0000:0078 = 00078   int 1Eh vector, pointed at the table copy below
;   0000:0522 = 00522   diskette parameter table copy, 11 bytes
;   0000:0700 = 00700   one root directory sector while searching; then the
;                       boot file's first 4 sectors (00700-00EFF)
;   0000:7BF4 = 07BF4   stack at hand-off, 4 words from the top:
;                         7BF4  0078h   address of the int 1Eh vector
;                         7BF6  0000h   its segment
;                         7BF8  old int 1Eh offset
;                         7BFA  old int 1Eh segment
;   0000:7BFC = 07BFC   first data sector (first sector of cluster 2), dword
;   0000:7C00 = 07C00   this sector; BP points here throughout
;   0070:0200 = 00900   entry of the boot file (its offset 512)
;
; Assumptions: the BIOS loads this sector to 0000:7C00 (CS may be 0 or
; 07C0h; only relative jumps and calls depend on CS) and passes the boot
; drive in DL. Every BPB field is read from the sector in memory, so the
; partition's own values count. DS = ES = SS = 0 once the table is copied.
; BIOS services may change BP, SI and DI (each call is wrapped in pusha and
; popa) but keep DS and ES. Sector reads are single-sector int 13h calls by
; cylinder, head and sector to the BPB's drive number, without retry.
;
; Hand-off, by a far jump to 0070:0200: DL = the BPB's drive number (byte
; 24h, the drive every read went to; boot files take their drive from DL),
; BP = 7C00h, DS = ES = SS = 0, SP = 7BF4h with the stack of the memory
; map. DH and the other registers are left as the loader used them.
;
; Limits: cylinder bits above 9 are dropped, so only the first 1024
; cylinders can be reached. A root entry count of 0 counts as 65536. The
; boot file's first 4 sectors must lie one after the other, and the hand-off
; to its offset 512 assumes 512-byte sectors. The loader fills its 320
; bytes to the last one: anything added must first be saved elsewhere.

        bits    16
        cpu     186
        org     7C00h

; BPB fields, addressed through BP = 7C00h
%define BytesPerSector  bp+0Bh          ; word
%define SectorsPerClus  bp+0Dh          ; byte
%define ReservedSectors bp+0Eh          ; word
%define NumberOfFats    bp+10h          ; byte
%define RootEntries     bp+11h          ; word
%define SectorsPerFat   bp+16h          ; word
%define SectorsPerTrack bp+18h          ; word
%define NumberOfHeads   bp+1Ah          ; word
%define HiddenSectors   bp+1Ch          ; dword
%define DriveNumber     bp+24h          ; byte
%define BootNamePointer bp+3Eh          ; word, address of the name searched
%define FirstDataSector bp-4            ; dword at 0000:7BFC

VectorAddress   equ     1Eh*4           ; int 1Eh vector, 0000:0078
TableCopy       equ     0522h           ; diskette parameter table copy
TableLength     equ     11
HeadSettleTime  equ     15              ; copy byte 9
LoadBuffer      equ     0700h           ; directory sector, then the boot file
LoadSectors     equ     4
HandOffStack    equ     7BF4h           ; SP with the four words pushed

; A label as a plain number, for byte arithmetic on addresses.
%define ADDRESS(label) ((label)-$$+7C00h)

; Fails assembly unless the next byte lies at sector offset %1.
%macro field_at 1
%if ($-$$) != %1
%error field expected at offset %1, assembling at a different offset
%endif
%endmacro

; ---------------------------------------------------------------------------
; Jump and placeholder parameter blocks (bytes 3-61 come from the partition)

        field_at      00h
        jmp     short Loader            ; EBh 3Eh
        nop                             ; 90h
        field_at      03h
        db      "MSWIN4.0"              ; OEM name
        field_at      0Bh
        dw      512                     ; bytes per sector
        db      32                      ; sectors per cluster
        dw      1                       ; reserved sectors
        db      2                       ; number of FATs
        dw      512                     ; root directory entries
        dw      0                       ; total sectors, 16-bit
        db      0F8h                    ; media descriptor
        dw      250                     ; sectors per FAT
        dw      63                      ; sectors per track
        dw      64                      ; heads
        dd      63                      ; hidden sectors
        dd      2048193                 ; total sectors, 32-bit
        field_at      24h
        db      80h                     ; drive number
        db      0                       ; reserved
        db      29h                     ; extended boot signature
        dd      28691B03h               ; volume serial number
        db      "           "           ; volume label
        db      "FAT16   "              ; file-system type
        field_at      3Eh
        dw      WinbootName             ; boot-file name pointer, 7DF1h

; ---------------------------------------------------------------------------
; Loader
;
; Call with: DL = boot drive (used only for the diskette reset)
; Returns:   never; jumps to 0070:0200 with DL = the BPB's drive number,
;            BP = 7C00h, DS = ES = SS = 0 and the stack of the memory map,
;            or prints a message and reboots
; Clobbers:  everything; the BPB in memory stays, but the name pointer at
;            3Eh addresses "IO      SYS" after the fall-back

        field_at      40h
Loader:
        cli
        xor     ax, ax
        mov     ss, ax
        mov     sp, 7BFCh               ; stack directly below the sector
        mov     bp, 7C00h
        mov     es, ax

        ; Copy the diskette parameter table and point int 1Eh at the copy;
        ; the old vector and the vector's address stay on the stack.
        mov     bx, VectorAddress
        lds     si, [ss:bx]             ; DS:SI = current table
        push    ds                      ; old segment
        push    si                      ; old offset
        push    ss                      ; 0, the vector's segment
        push    bx                      ; 0078h, the vector's offset
        mov     di, TableCopy
        mov     [es:bx], di             ; the vector's new offset
        mov     cx, TableLength
        cld
        rep     movsb                   ; DI = TableCopy + 11
        mov     ds, ax
        mov     [bx+2], ax              ; and segment
        mov     byte [di-TableLength+9], HeadSettleTime
        mov     cl, [SectorsPerTrack]
        mov     [di-TableLength+4], cl  ; sectors per track, low byte
        sti

        ; A diskette drive is reset first; DL is still the BIOS's.
        cmp     byte [DriveNumber], 80h
        jae     FindBootFile
        pusha                           ; some BIOSes change BP, SI or DI
        int     13h                     ; AH = 0: reset
        popa                            ; flags survive
        jc      ErrorIo

FindBootFile:
        ; Root directory length in sectors, rounded up: CX.
        mov     ax, 32
        mul     word [RootEntries]      ; DX:AX = directory bytes
        div     word [BytesPerSector]
        neg     dx                      ; CF = remainder not zero
        adc     ax, 0
        xchg    ax, cx
        ; Root directory start: DX:AX = hidden + reserved + FATs * FAT size.
        mov     al, [NumberOfFats]
        mov     ah, 0
        mul     word [SectorsPerFat]
        add     ax, [HiddenSectors]
        adc     dx, [HiddenSectors+2]
        add     ax, [ReservedSectors]
        adc     dx, 0
        ; First data sector = root start + root length, kept at 0000:7BFC.
        mov     [FirstDataSector], ax
        mov     [FirstDataSector+2], dx
        add     [FirstDataSector], cx
        adc     word [FirstDataSector+2], 0

        ; Search the root one sector at a time: DI = entry, BX = end of the
        ; sector in the buffer, CX = entries left to examine.
        mov     cx, [RootEntries]
        mov     di, bx                  ; no sector in the buffer yet
.nextEntry:
        cmp     di, bx
        jb      .haveEntry
        mov     di, LoadBuffer
        mov     bx, di
        call    ReadSector              ; DX:AX = next sector, BX = end
.haveEntry:
        cmp     byte [di], 0            ; end of the directory
        je      .notFound
        pusha
        mov     si, [BootNamePointer]
        mov     cx, 11
        repe    cmpsb                   ; no attribute test
        popa                            ; flags survive
        je      .found
        add     di, 32
        loop    .nextEntry

.notFound:
        ; Fall back from "WINBOOT SYS" to "IO      SYS" once: the pointer
        ; steps from 7DF1h to 7DD8h (low byte D8h, even parity); a second
        ; step gives 7DBFh (odd parity) and the search gives up.
        sub     byte [BootNamePointer], WinbootName-IoName
        jpe     FindBootFile
        jmp     short ErrorNoSystem

.found:
        ; First cluster below 2 is no file; else load its first 4 sectors.
        mov     ax, [di+26]
        sub     ax, 2
        jb      ErrorBadFile
        mov     cl, [SectorsPerClus]
        mov     ch, 0
        mul     cx
        add     ax, [FirstDataSector]
        adc     dx, [FirstDataSector+2]
        mov     bx, LoadBuffer
        mov     cl, LoadSectors
.load:
        call    ReadSector
        loop    .load

        cmp     word [LoadBuffer], "MZ"
        jne     ErrorBadFile
        cmp     word [LoadBuffer+512], "BJ"
        jne     ErrorBadFile
        mov     dl, [DriveNumber]       ; the boot drive, for the boot file
        jmp     0070h:0200h

; ---------------------------------------------------------------------------
; ReadSector: read one sector through int 13h function 02h, no retry.
;
; Call with: DX:AX = absolute sector number, ES:BX = buffer
; Returns:   DX:AX incremented, BX advanced by the bytes per sector
; Clobbers:  flags; on a failed read it does not return but prints
;            message entry 1

ReadSector:
        pusha
        xchg    ax, cx                  ; CX = low word
        xchg    ax, dx                  ; AX = high word
        xor     dx, dx
        div     word [SectorsPerTrack]
        xchg    ax, cx                  ; CX = high quotient, AX = low word
        div     word [SectorsPerTrack]  ; AX = track (low), DX = sector - 1
        xchg    ax, cx                  ; AX = track (high), CX = track (low)
        push    dx
        xor     dx, dx
        div     word [NumberOfHeads]    ; drops cylinder bits 16 and up
        xchg    ax, cx                  ; DX:AX = track mod (65536 * heads)
        div     word [NumberOfHeads]    ; AX = cylinder, DX = head
        pop     cx
        inc     cx                      ; CL = sector, 1-based
        mov     dh, dl                  ; head
        mov     dl, [DriveNumber]
        mov     ch, al                  ; cylinder bits 0-7
        shl     ah, 6                   ; cylinder bits 8-9 to bits 6-7
        or      cl, ah
        mov     ax, 0201h               ; read 1 sector
        int     13h
        popa                            ; flags survive
        jc      ErrorIo
        inc     ax
        jnz     .sameHigh
        inc     dx
.sameHigh:
        add     bx, [BytesPerSector]
        ret

; ---------------------------------------------------------------------------
; Error exits: print message entry k, wait for a key, restore the int 1Eh
; vector and call the BIOS bootstrap. Each "db 3Dh" (cmp ax, imm16) skips
; the next entry's two-byte "mov al".
;
; Call with: nothing (AL = low byte of the entry's address inside)
; Returns:   never
; Clobbers:  everything; the int 1Eh vector is the BIOS's again

ErrorBadFile:                           ; entry 2
        mov     al, ADDRESS(MessageOffsets+2) & 0FFh
        db      3Dh
ErrorIo:                                ; entry 1
        mov     al, ADDRESS(MessageOffsets+1) & 0FFh
        db      3Dh
ContinueMessage:                        ; entry 3, after FFh
        mov     al, ADDRESS(MessageOffsets+3) & 0FFh
        db      3Dh
ErrorNoSystem:                          ; entry 0
        mov     al, ADDRESS(MessageOffsets+0) & 0FFh
        mov     ah, ADDRESS(MessageOffsets) >> 8
        xchg    si, ax                  ; SI = address of entry k
        lodsb
        cbw
        add     si, ax                  ; text at entry + 1 + its value
.nextChar:
        lodsb
        test    al, al
        jz      .stop
        js      ContinueMessage         ; FFh
        mov     ah, 0Eh                 ; teletype, page 0, colour 7
        mov     bx, 7
        pusha                           ; some BIOSes change BP, SI or DI
        int     10h
        popa
        jmp     .nextChar
.stop:
        cbw                             ; AH = 0: wait for a key
        int     16h
        mov     sp, HandOffStack
        pop     si                      ; 0078h
        pop     ds                      ; 0
        pop     word [si]               ; old offset
        pop     word [si+2]             ; old segment
        int     19h

LoaderEnd:
%if LoaderEnd - $$ > 180h
%assign overflow LoaderEnd - $$ - 180h
%error the loader runs overflow bytes past 17Fh into the message table
%endif
        times   180h-($-$$) db 0

; ---------------------------------------------------------------------------
; Messages and file names

        field_at      180h
MessageOffsets:
        db      Text0-(MessageOffsets+1+0)      ; 03h
        db      Text1-(MessageOffsets+1+1)      ; 18h
        db      Text0-(MessageOffsets+1+2)      ; 01h
        db      Text3-(MessageOffsets+1+3)      ; 27h
        field_at      184h
Text0:  db      13, 10, "Ungueltiges System ", 0FFh
        field_at      19Ah
Text1:  db      13, 10, "E/A-Fehler    ", 0FFh
        field_at      1ABh
Text3:  db      13, 10, "Datentraeger wechseln und Taste druecken", 13, 10, 0
        field_at      1D8h
IoName: db      "IO      SYS"
        field_at      1E3h
        db      "MSDOS   SYS"               ; not read by the loader
        field_at      1EEh
        db      80h, 01h, 00h               ; not read by the loader
        field_at      1F1h
WinbootName:
        db      "WINBOOT SYS"
        field_at      1FCh
        dw      0                           ; not read by the loader
        field_at      1FEh
        dw      0AA55h
        field_at      200h

; The fallback's parity test: D8h has an even number of one bits, BFh odd.
%if (ADDRESS(IoName) & 0FFh) != 0D8h || (ADDRESS(IoName) - (WinbootName-IoName)) & 0FFh != 0BFh
%error the parity test of the fallback assumes the names at 1D8h and 1F1h
%endif
