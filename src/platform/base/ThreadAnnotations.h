// Clang thread-safety attributes: which lock guards which state, and which
// functions take, hold or must not hold a lock. Clang checks them under
// -Wthread-safety; other compilers see empty macros.
#pragma once

#if defined(__clang__)
#define VL_THREAD_ATTR(x) __attribute__((x))
#else
#define VL_THREAD_ATTR(x)
#endif

#define CAPABILITY(x) VL_THREAD_ATTR(capability(x))
#define SCOPED_CAPABILITY VL_THREAD_ATTR(scoped_lockable)
#define GUARDED_BY(x) VL_THREAD_ATTR(guarded_by(x))
#define PT_GUARDED_BY(x) VL_THREAD_ATTR(pt_guarded_by(x))
#define REQUIRES(...) VL_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) VL_THREAD_ATTR(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) VL_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VL_THREAD_ATTR(acquire_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VL_THREAD_ATTR(try_acquire_capability(__VA_ARGS__))
#define RELEASE(...) VL_THREAD_ATTR(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VL_THREAD_ATTR(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) VL_THREAD_ATTR(release_generic_capability(__VA_ARGS__))
#define EXCLUDES(...) VL_THREAD_ATTR(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VL_THREAD_ATTR(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VL_THREAD_ATTR(no_thread_safety_analysis)
