#pragma once
// KV_TEST_ASAN is 1 in a build under AddressSanitizer, for tests that skip
// what that build makes too slow or cannot follow.
#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
