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
include(${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/ZrRunLibFuzzer.cmake)
zr_run_libfuzzer(${FUZZER} ${WORK} ${SECONDS} 10 2048)
