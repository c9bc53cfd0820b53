// What the carried loader reads from the template and the disk: where the
// template keeps the names it searches the root directory for, and the
// test of the file it loads. The loader's code (bootsector/boot_template.asm)
// places the names at these offsets and fails to assemble otherwise.
#pragma once

#include <stdint.h>

// File names in directory form, 11 characters each.
constexpr uint16_t TemplateFirstBootName = 0x1F1;    // "WINBOOT SYS", searched first
constexpr uint16_t TemplateSecondBootName = 0x1D8;   // "IO      SYS", only when the first is absent
constexpr uint16_t TemplateDosName = 0x1E3;          // "MSDOS   SYS", not read by the loader

// The boot file: its first sectors, read one after the other from its
// first cluster's first sector, must hold "MZ" at byte 0 and "BJ" at byte 512.
constexpr uint8_t LoaderFileSectors = 4;
constexpr uint16_t LoaderSecondMarkOffset = 512;
constexpr char LoaderFirstMark[] = "MZ";
constexpr char LoaderSecondMark[] = "BJ";
// int 13h's CHS holds 10 cylinder bits: the loader reaches cylinders 0-1023,
// heads 0-255 and sectors 1-63.
constexpr uint32_t LoaderCylinders = 1024, LoaderHeads = 256, LoaderSectorsPerTrack = 63;
