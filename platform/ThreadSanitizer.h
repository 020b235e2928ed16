#pragma once
// Qt from the distribution is built without ThreadSanitizer, so the order
// that its queued calls and thread waits create is invisible to it. These
// marks state that order where our code relies on it: everything before
// happensBefore(x) on one thread is seen by the thread that then passes
// happensAfter(x). Outside a ThreadSanitizer build they are empty.
#if defined(__SANITIZE_THREAD__)
#define KALVORAN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KALVORAN_TSAN 1
#endif
#endif

#ifdef KALVORAN_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace platform {

inline void happensBefore(const void* sync) {
#ifdef KALVORAN_TSAN
  __tsan_release(const_cast<void*>(sync));
#else
  (void)sync;
#endif
}

inline void happensAfter(const void* sync) {
#ifdef KALVORAN_TSAN
  __tsan_acquire(const_cast<void*>(sync));
#else
  (void)sync;
#endif
}

}  // namespace platform
