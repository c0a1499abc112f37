# Runs one of the viewer's fuzz targets for SECONDS seconds from seeds that our
# sample-traffic generator writes.
# -DFUZZER=<target> -DSEEDS_TOOL=<zrNetLogFuzzSeeds> -DKIND=<seed kind> -DWORK=<scratch dir> -DSECONDS=N
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found ${WORK}/seeds)
execute_process(COMMAND ${SEEDS_TOOL} ${KIND} ${WORK}/seeds RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the seeds could not be written (exit ${code}):\n${err}")
endif()
# A message at its node limit takes seconds under the sanitizers, and a
# loaded machine stretches that: hence the long time-out for one input.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ZrRunLibFuzzer.cmake)
zr_run_libfuzzer(${FUZZER} ${WORK} ${SECONDS} 300 4096)
