// Run-time clones of a hot function (gcc on x86-64): one copy per listed
// target, the loader picking the one the processor runs. None under
// ThreadSanitizer: the loader calls the clones' resolvers before the
// sanitizer's run time is up, and the instrumented resolvers crash there.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define ZELK_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define ZELK_TARGET_CLONES(...)
#endif
