// The computing threads' float state: whatever modes a thread inherits
// (flush to zero, denormals are zero, another rounding), SetExactFloatState
// leaves it rounding to nearest with subnormals kept.
#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

#include "render/float_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

namespace {

// A thread of its own, so the test's modes never leak into the runner's.
template <class Fn>
void OnThread(Fn fn) {
    std::thread(fn).join();
}

TEST(FloatState, ClearsFlushToZeroDenormalsAreZeroAndTheRounding) {
    OnThread([] {
        // Flush to zero, denormals are zero, rounding toward +infinity.
        _mm_setcsr(_mm_getcsr() | (1u << 15) | (1u << 6) | (2u << 13));
        volatile double tiny = DBL_MIN;
        EXPECT_EQ(tiny / 4.0, 0.0);  // flushed
        EXPECT_FALSE(FloatStateIsExact());

        EXPECT_FALSE(SetExactFloatState());  // it changed something
        EXPECT_TRUE(FloatStateIsExact());
        EXPECT_EQ(tiny / 4.0, DBL_MIN / 4.0);
        EXPECT_GT(tiny / 4.0, 0.0);  // the subnormal result is kept
        volatile double one = 1.0, third = 3.0;
        EXPECT_EQ(one / third, 1.0 / 3.0);  // rounded to nearest again
        EXPECT_EQ(_mm_getcsr() & ((1u << 15) | (1u << 6) | (3u << 13)), 0u);

        EXPECT_TRUE(SetExactFloatState());  // already exact: nothing to do
    });
}

TEST(FloatState, KeepsTheExceptionMasks) {
    OnThread([] {
        const unsigned masks = _mm_getcsr() & (0x3Fu << 7);
        _mm_setcsr(_mm_getcsr() | (1u << 15));
        SetExactFloatState();
        EXPECT_EQ(_mm_getcsr() & (0x3Fu << 7), masks);
    });
}

}  // namespace
#endif
