// PHASECURL_TEST_SANITIZED is defined in builds with a sanitizer that brings
// its own allocator (address, thread, memory), where tests that interpose
// the malloc family skip.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PHASECURL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PHASECURL_TEST_SANITIZED 1
#endif
#endif
