# Assembles edited copies of the template source and checks that nasm
# refuses each: a loader that runs past 17Fh and a field that moves.
# Run with cmake -DNASM=... -DSOURCE=... -DWORK=... -P template_guards.cmake.
file(READ ${SOURCE} source)

function(expect_refusal name match replacement message)
  string(FIND "${source}" "${match}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the source no longer holds '${match}'")
  endif()
  string(REPLACE "${match}" "${replacement}" edited "${source}")
  file(WRITE ${WORK}/${name}.asm "${edited}")
  execute_process(COMMAND ${NASM} -f bin -o ${WORK}/${name}.bin ${WORK}/${name}.asm
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  if(result EQUAL 0)
    message(FATAL_ERROR "${name}: nasm accepted the edited source")
  endif()
  string(FIND "${errors}" "${message}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${name}: nasm failed without '${message}':\n${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
# The loader's spare bytes, as nasm counts them at its end.
string(REPLACE "LoaderEnd:\n"
       "LoaderEnd:\n%assign spare_bytes 180h - (LoaderEnd - $$)\n%warning SPARE=spare_bytes=\n"
       measuring "${source}")
file(WRITE ${WORK}/measure_room.asm "${measuring}")
execute_process(COMMAND ${NASM} -f bin -o ${WORK}/measure_room.bin ${WORK}/measure_room.asm
                RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_VARIABLE report)
if(NOT result EQUAL 0 OR NOT report MATCHES "SPARE=([0-9]+)=")
  message(FATAL_ERROR "cannot measure the loader's spare bytes:\n${report}")
endif()
set(room ${CMAKE_MATCH_1})
math(EXPR one_more "${room} + 1")
# Exactly the spare bytes still fit; one more byte overflows by one.
string(REPLACE "LoaderEnd:\n" "        times ${room} nop\nLoaderEnd:\n" filled "${source}")
file(WRITE ${WORK}/loader_full.asm "${filled}")
execute_process(COMMAND ${NASM} -f bin -o ${WORK}/loader_full.bin ${WORK}/loader_full.asm
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "loader_full: nasm refused a loader that fills its ${room} spare bytes:\n${errors}")
endif()
expect_refusal(loader_too_long "LoaderEnd:\n" "        times ${one_more} nop\nLoaderEnd:\n"
               "runs 1 bytes past 17Fh into the message table")
expect_refusal(oem_name_too_long "db      \"MSWIN4.0\"" "db      \"MSWIN4.0 \""
               "field expected at offset 0Bh")
expect_refusal(message_text_too_long "\"E/A-Fehler    \"" "\"E/A-Fehler     \""
               "field expected at offset 1ABh")
