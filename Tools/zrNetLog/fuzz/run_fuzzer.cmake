# Runs one of the viewer's fuzz targets for SECONDS seconds from seeds that our
# sample-traffic generator writes.
# -DFUZZER=<target> -DSEEDS_TOOL=<zrNetLogFuzzSeeds> -DKIND=<seed kind> -DWORK=<scratch dir> -DSECONDS=N
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/seeds)
execute_process(COMMAND ${SEEDS_TOOL} ${KIND} ${WORK}/seeds RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the seeds could not be written (exit ${code}):\n${err}")
endif()
# A message at the full node budget takes tens of seconds under the
# sanitizers, hence the long time-out for one input.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=300 -rss_limit_mb=4096 -max_len=8192 -seed=1
          -artifact_prefix=${WORK}/ ${WORK}/found ${WORK}/seeds
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a failure (exit ${code}):\n${err}")
endif()
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${err}")
message(STATUS "${done}")
