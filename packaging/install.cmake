# What `cmake --install` puts in place, and the Debian package that CPack
# makes of it (`cpack -G DEB` in the build folder).
find_program(TESSARK_GZIP gzip REQUIRED)
set(TESSARK_MAN_PAGE ${CMAKE_BINARY_DIR}/tessark.1.gz)
add_custom_command(OUTPUT ${TESSARK_MAN_PAGE}
  COMMAND ${TESSARK_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/tessark.1 > ${TESSARK_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tessark.1
  COMMENT "Compressing the manual page")
add_custom_target(tessark_man_page ALL DEPENDS ${TESSARK_MAN_PAGE})

install(FILES ${TESSARK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/TESSARK.COM ${CMAKE_BINARY_DIR}/TESSARK.DOC
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tessark)
if(TESSARK_HAVE_FAT_TOOLS)   # else the top's message says the diskette is left out
  install(FILES ${CMAKE_BINARY_DIR}/tessark-floppy.img DESTINATION ${CMAKE_INSTALL_DATADIR}/tessark)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The helpers, under names that say what they do. Installed, each finds its
# files from its own bin folder: TESSARK.COM and TESSARK.DOC in
# share/tessark, tessark beside it, and text_page, which reads the PC's
# screen for the headless boot, in libexec/tessark (the path they look in).
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/add_to_boot_floppy.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME tessark-add-to-floppy)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/boot_image.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME tessark-boot-image)
install(TARGETS text_page RUNTIME DESTINATION libexec/tessark)

# The bash completion of the host options, where the source tree has one,
# goes where bash-completion looks for a command's completion on first use;
# the zsh one where Debian's zsh looks for the completions of packages.
set(TESSARK_BASH_COMPLETION ${CMAKE_SOURCE_DIR}/completion/tessark)
if(EXISTS ${TESSARK_BASH_COMPLETION})
  install(FILES ${TESSARK_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/completion/_tessark DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

set(CPACK_PACKAGE_NAME tessark)
set(CPACK_PACKAGE_VENDOR "The TESSARK developers")
# The version the program shows, so a build with its own TESSARK_VERSION
# packages as that version.
set(CPACK_PACKAGE_VERSION ${TESSARK_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "FAT16 boot sector that starts WINBOOT.SYS or IO.SYS, for Windows 95 OSR2 beside DOS 6.xx")
set(CPACK_PACKAGE_DESCRIPTION
    "TESSARK replaces the boot sector of a FAT16 partition with one whose loader starts
WINBOOT.SYS when the root directory holds it and IO.SYS otherwise, keeping the
partition's own BPB, and saves the old sector to BOOTSEC.ORI first. The package
holds the Linux program for disk images and block devices, and the DOS program
TESSARK.COM with its instructions TESSARK.DOC and a diskette image.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The TESSARK developers <developers@${TESSARK_WEB_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${TESSARK_WEB_ADDRESS}")
# qemu-img converts the image formats tessark refuses; bash-completion loads
# the completion; tessark-add-to-floppy needs mtools, tessark-boot-image QEMU.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qemu-utils, libnbd0, bash-completion, mtools, qemu-system-x86")
# The shared libraries' packages, from dpkg-shlibdeps where it is installed
# (dpkg-dev); else the ones the program links, named by hand.
find_program(TESSARK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TESSARK_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libncursesw6 (>= 6), libstdc++6 (>= 11), libtinfo6 (>= 6)")
endif()
include(CPack)
