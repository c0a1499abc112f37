# Runs the d3d9asm fuzzer for SECONDS seconds from the corpus sources.
# -DFUZZER=... -DSEEDS=<corpus dir> -DWORK=<scratch dir> -DSECONDS=N
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/seeds)
# Seeds keep their model directory in their name, so that equal file names
# of different models do not replace each other.
file(GLOB_RECURSE seeds RELATIVE ${SEEDS} ${SEEDS}/*.asm)
foreach(seed IN LISTS seeds)
  string(REPLACE "/" "_" flat "${seed}")
  configure_file(${SEEDS}/${seed} ${WORK}/seeds/${flat} COPYONLY)
endforeach()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=8192 -seed=1
          -artifact_prefix=${WORK}/ ${WORK}/found ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failure (exit ${code}):\n${err}")
endif()
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${err}")
message(STATUS "${done}")
