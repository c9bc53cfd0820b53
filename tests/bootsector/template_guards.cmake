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
# More code than the loader has bytes to spare.
expect_refusal(loader_too_long "LoaderEnd:\n" "        times 5 nop\nLoaderEnd:\n"
               "past 17Fh into the message table")
expect_refusal(oem_name_too_long "db      \"MSWIN4.0\"" "db      \"MSWIN4.0 \""
               "field expected at offset 0Bh")
expect_refusal(message_text_too_long "\"E/A-Fehler    \"" "\"E/A-Fehler     \""
               "field expected at offset 1ABh")
