# Runs the fuzz target FUZZER for SECONDS from the seeds in SEEDS. What it
# adds goes to a fresh WORK/corpus, so the seeds stay as checked in; an
# input that breaks a rule is kept in WORK/findings. A run takes
# milliseconds; the minute allowed for one is for a loaded machine, where
# ten seconds were seen to pass by.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=60 -max_len=2048
  -print_final_stats=1 -artifact_prefix=${WORK}/findings/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzz target stopped (${result}): see above; the input is kept in "
    "${WORK}/findings; `${FUZZER} FILE` runs it again, with TESSARK_FUZZ_SHOW=1 showing the run")
endif()
