#pragma once

// Marks a thread-local object of a library that is linked with the program,
// never loaded later: it is reached at a fixed offset from the thread
// pointer, without a call into the dynamic loader on each use.
#if defined(__GNUC__)
#define KV_FIXED_THREAD_LOCAL __attribute__((tls_model("initial-exec")))
#else
#define KV_FIXED_THREAD_LOCAL
#endif
