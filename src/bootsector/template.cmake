# The boot sector template: assembled from its NASM source and embedded in
# both builds as the initial value of BootTemplate. Included from the top
# level so the generated source is visible to the core targets.

set(TESSARK_TEMPLATE_ASM ${CMAKE_CURRENT_LIST_DIR}/boot_template.asm)
set(TESSARK_TEMPLATE_BIN ${CMAKE_BINARY_DIR}/TEMPLATE.BIN)
set(TESSARK_TEMPLATE_SOURCE ${TESSARK_GENERATED}/bootsector/boot_template_image.cpp)
set(TESSARK_TEMPLATE_EMBED ${CMAKE_CURRENT_LIST_DIR}/embed_template.cmake)

add_custom_command(
  OUTPUT ${TESSARK_TEMPLATE_BIN} ${TESSARK_TEMPLATE_SOURCE}
  COMMAND ${TESSARK_NASM} -f bin -w+error -o ${TESSARK_TEMPLATE_BIN} ${TESSARK_TEMPLATE_ASM}
  COMMAND ${CMAKE_COMMAND} -DBIN=${TESSARK_TEMPLATE_BIN} -DOUT=${TESSARK_TEMPLATE_SOURCE}
          -P ${TESSARK_TEMPLATE_EMBED}
  DEPENDS ${TESSARK_TEMPLATE_ASM} ${TESSARK_TEMPLATE_EMBED}
  COMMENT "Assembling the boot sector template"
  VERBATIM)
set_source_files_properties(${TESSARK_TEMPLATE_SOURCE} PROPERTIES GENERATED TRUE)

# One target owns the command, so the two core builds cannot run it twice at
# once; they are defined after this file, hence the deferred calls.
add_custom_target(tessark_boot_template DEPENDS ${TESSARK_TEMPLATE_BIN} ${TESSARK_TEMPLATE_SOURCE})
cmake_language(DEFER CALL add_dependencies tessark_core tessark_boot_template)
cmake_language(DEFER CALL add_dependencies tessark_core_freestanding tessark_boot_template)
