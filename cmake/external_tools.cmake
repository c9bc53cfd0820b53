# The outside programs and libraries the build and the tests use, each
# found once here; scripts/setup.sh installs them all (Debian packages in
# brackets below). Unicorn, QEMU and its BIOSes are the tests' alone: with
# -DBUILD_TESTING=OFF they are not looked for.
find_program(TESSARK_NASM nasm)                                   # [nasm]
find_program(TESSARK_MKFS_FAT mkfs.fat PATHS /usr/sbin /sbin)     # [dosfstools]
find_program(TESSARK_MCOPY mcopy)                                 # [mtools]
find_package(PkgConfig REQUIRED)                                  # [pkg-config]
# --json's documents, written by the host program and read by its tests;
# header-only, so the package holds no run-time need.
find_package(nlohmann_json 3 REQUIRED)                            # [nlohmann-json3-dev]
if(BUILD_TESTING)
  find_program(TESSARK_QEMU qemu-system-i386)                     # [qemu-system-x86]
  # A second PC BIOS for the boot tests, with the VGA BIOS it needs.
  find_file(TESSARK_BOCHS_BIOS BIOS-bochs-latest PATHS /usr/share/bochs NO_DEFAULT_PATH)   # [bochsbios]
  find_file(TESSARK_VGA_BIOS vgabios.bin PATHS /usr/share/vgabios NO_DEFAULT_PATH)         # [vgabios]
  pkg_check_modules(UNICORN IMPORTED_TARGET GLOBAL unicorn)       # [libunicorn-dev]
endif()

# nasm assembles the boot sector both programs carry, and unicorn runs the
# PC emulator every scenario table needs: without them nothing builds.
set(required)
if(NOT TESSARK_NASM)
  list(APPEND required "nasm (Debian package nasm)")
endif()
if(BUILD_TESTING AND NOT UNICORN_FOUND)
  list(APPEND required "unicorn (Debian package libunicorn-dev; -DBUILD_TESTING=OFF builds without the tests)")
endif()
if(required)
  list(JOIN required ", " required)
  message(FATAL_ERROR "missing: ${required}; scripts/setup.sh installs them")
endif()

# The file-system tools, QEMU and the BIOS images only make images and boot
# them: without them the diskette image is left out and the boot tests fail
# when run.
set(TESSARK_HAVE_FAT_TOOLS OFF)
if(TESSARK_MKFS_FAT AND TESSARK_MCOPY)
  set(TESSARK_HAVE_FAT_TOOLS ON)
endif()
set(missing)
set(tools MKFS_FAT:mkfs.fat:dosfstools MCOPY:mcopy:mtools)
if(BUILD_TESTING)
  list(APPEND tools QEMU:qemu-system-i386:qemu-system-x86
       BOCHS_BIOS:BIOS-bochs-latest:bochsbios VGA_BIOS:vgabios.bin:vgabios)
endif()
foreach(tool ${tools})
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 variable)
  list(GET tool 1 program)
  list(GET tool 2 package)
  if(NOT TESSARK_${variable})
    list(APPEND missing "${program} (${package})")
    set(TESSARK_${variable} ${program})   # the tests name it in their failure
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  set(effects)
  if(NOT TESSARK_HAVE_FAT_TOOLS)
    list(APPEND effects "the diskette image tessark-floppy.img is not made")
  endif()
  if(BUILD_TESTING)
    list(APPEND effects "the boot tests fail until scripts/setup.sh installs them")
  endif()
  list(JOIN effects ", and " effects)
  message(WARNING "missing: ${missing}: ${effects}")
endif()
