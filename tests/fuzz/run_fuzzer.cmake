# Runs the fuzz target FUZZER on the seeds in SEEDS, then either RUNS inputs
# more from the fixed SEED (the same inputs, so the same result, every time)
# or, with SECONDS, random ones for that long. What it adds goes to a fresh
# WORK/corpus, so the seeds stay as checked in; an input that breaks a rule
# is kept in WORK/findings. A run takes milliseconds; the minute allowed for
# one is for a loaded machine, where ten seconds were seen to pass by.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
# The fixed inputs are grown without the values of the core's comparisons
# (-use_cmp=0): among them are addresses, which ASLR lays out afresh each
# run, and mutations made from them would differ from run to run. Grown from
# the seed and the coverage alone, they are the same wherever ASLR is on.
if(SECONDS)
  set(extent -max_total_time=${SECONDS})
else()
  set(extent -seed=${SEED} -runs=${RUNS} -use_cmp=0)
endif()
execute_process(COMMAND ${FUZZER} ${extent} -timeout=60 -max_len=2048
  -print_final_stats=1 -artifact_prefix=${WORK}/findings/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzz target stopped (${result}): see above; the input is kept in "
    "${WORK}/findings; `${FUZZER} FILE` runs it again, with TESSARK_FUZZ_SHOW=1 showing the run")
endif()
