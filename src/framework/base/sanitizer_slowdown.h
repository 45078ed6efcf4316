#pragma once
// How many times slower a sanitizer build runs than a plain one: the
// compiler says which sanitizer the build's ORV_SANITIZE turned on. The
// waits of the tests that only end a hang grow by it; nothing the
// programs do waits by it.

namespace nbase {

#if defined(__SANITIZE_THREAD__)
// The race detector follows every access and every synchronisation.
inline constexpr int kSanitizerSlowdown = 4;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 2;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

}  // namespace nbase
