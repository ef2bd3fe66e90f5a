// Linked into every program that carries the sandbox's code built with AddressSanitizer: a memory
// error fails it, leaks are not looked for (the window tests' system libraries, fontconfig and
// JavaScriptCore, keep allocations to the end on purpose).
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
