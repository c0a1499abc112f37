/* One of the many small shared libraries that the crash handler's benchmark
   loads into the stand-in client, so that the walk and the dump meet a
   process with as many modules as a game has. */
int zr_bench_module_value(int input) { return input * 3 + 1; }
