// Sanitizer settings of the program, the test programs and the programs that
// start the engine in-process (only sanitizer builds read them). The leak
// checker of this toolchain follows __tls_get_addr to find dynamic
// thread-local blocks, and takes one that starts 16 bytes into a page for a
// block with a glibc header before it: it reads a wrong range from that
// "header" and crashes at exit. Whether a block lands there depends on the
// heap's layout; the GL driver's JIT library makes such blocks on the main
// thread. Without the interception the blocks are still scanned, as heap
// blocks reachable from the thread's own storage.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
