# Turns TEMPLATE.BIN (BIN) into the C++ definition of BootTemplate (OUT),
# after checking it is one 512-byte sector. Run with cmake -P.
file(SIZE ${BIN} size)
if(NOT size EQUAL 512)
  file(REMOVE ${BIN})
  message(FATAL_ERROR "${BIN} is ${size} bytes; the boot sector template must be 512")
endif()
file(READ ${BIN} hex HEX)
set(bytes "")
foreach(line RANGE 0 31)
  math(EXPR at "${line} * 32")
  string(SUBSTRING "${hex}" ${at} 32 row)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " row "${row}")
  string(STRIP "${row}" row)
  string(APPEND bytes "    ${row}\n")
endforeach()
file(WRITE ${OUT}.new
"// Generated from boot_template.asm by embed_template.cmake; do not edit.
// Declared in dialogue/run_state.h, which is not included: there the bound
// is fixed, and a short initialiser would pass unseen as zeros.
#include \"layout/boot_sector.h\"

uint8_t BootTemplate[] = {
${bytes}};
static_assert(sizeof BootTemplate == BootSectorSize, \"the template is one boot sector\");
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
