# Included by the scripts that give a libFuzzer target its short run in the
# tests (cmake -P). Runs FUZZER for SECONDS seconds in WORK, which holds the
# seeds in seeds/; what it adds goes to found/, what it finds to WORK itself.
# Fails the test with libFuzzer's report when the run finds anything.
function(zr_run_libfuzzer fuzzer work seconds input_timeout rss_limit_mb)
  execute_process(
    COMMAND ${fuzzer} -max_total_time=${seconds} -timeout=${input_timeout} -rss_limit_mb=${rss_limit_mb}
            -max_len=8192 -seed=1 -artifact_prefix=${work}/ ${work}/found ${work}/seeds
    WORKING_DIRECTORY ${work}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the fuzzer found a failure (exit ${code}):\n${err}")
  endif()
  string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" done "${err}")
  message(STATUS "${done}")
endfunction()
