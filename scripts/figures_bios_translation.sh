#!/usr/bin/env bash
# Figures of the BIOS translations: what int 13h AH=08h answers for an IDE
# drive of more than 1024 cylinders, on SeaBIOS and on Debian's Bochs BIOS
# under QEMU, with QEMU's bios-chs-trans set to each mode. A boot sector of
# our own asks and writes the answer (CH, CL, DH) to the debug port.
# Usage: scripts/figures_bios_translation.sh [C/H/S ...]
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ask.asm" <<'ASM'
bits 16
org 0x7c00
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ah, 08h            ; get drive parameters of drive 80h
    mov dl, 80h
    int 13h
    mov al, ch
    call hex
    mov al, cl
    call hex
    mov al, dh
    call hex
    mov al, 0              ; isa-debug-exit ends QEMU
    out 0f4h, al
    cli
    hlt
hex:                       ; AL as two hex digits to port E9h
    push ax
    shr al, 4
    call nibble
    pop ax
    and al, 15
nibble:
    add al, '0'
    cmp al, '9'
    jbe .out
    add al, 7
.out:
    out 0e9h, al
    ret
times 510-($-$$) db 0
dw 0aa55h
ASM
nasm -f bin -o "$work/ask.bin" "$work/ask.asm"

# ask BIOS C H S MODE: the cylinders, heads and sectors int 13h reports
# (SeaBIOS keeps the last cylinder back, the Bochs BIOS does not).
ask() {
    local bios=$1 c=$2 h=$3 s=$4 mode=$5 image="$work/disk.img" out="$work/debugcon.txt" args=()
    cp "$work/ask.bin" "$image"
    truncate -s $(( c * h * s * 512 )) "$image"
    : >"$out"
    [[ $bios == seabios ]] || args=(-M isapc -bios /usr/share/bochs/BIOS-bochs-latest
        -device loader,file=/usr/share/vgabios/vgabios.bin,addr=0xc0000,force-raw=on)
    timeout 60 qemu-system-i386 "${args[@]}" -display none -m 16 -no-reboot -debugcon "file:$out" \
        -device isa-debug-exit,iobase=0xf4,iosize=4 -drive if=none,id=d0,file="$image",format=raw \
        -device ide-hd,drive=d0,bus=ide.0,cyls=$c,heads=$h,secs=$s,bios-chs-trans=$mode >/dev/null 2>&1 || true
    local answer
    answer=$(head -c 6 "$out")
    [[ ${#answer} == 6 ]] || { echo "no answer"; return; }
    local ch=$((16#${answer:0:2})) cl=$((16#${answer:2:2})) dh=$((16#${answer:4:2}))
    echo "$(( (ch | (cl & 0xc0) << 2) + 1 ))/$(( dh + 1 ))/$(( cl & 63 ))"
}

[[ $# -gt 0 ]] || set -- 4160/16/63 16383/16/63 4000/16/32 1050/16/63 2100/16/63 3000/15/17
printf '%-12s %-8s %-14s %-14s %-14s\n' drive BIOS lba large none
for drive in "$@"; do
    IFS=/ read -r c h s <<<"$drive"
    for bios in seabios bochs; do
        printf '%-12s %-8s %-14s %-14s %-14s\n' "$drive" "$bios" "$(ask $bios $c $h $s lba)" \
            "$(ask $bios $c $h $s large)" "$(ask $bios $c $h $s none)"
    done
done
