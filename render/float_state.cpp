#include "render/float_state.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// Doubles evaluated as doubles: an x87 build (FLT_EVAL_METHOD 2) keeps
// intermediates in 80 bits and gives other counts. CMake refuses such a
// target at configure time (render/CMakeLists.txt); this is the backstop.
static_assert(__FLT_EVAL_METHOD__ == 0, "the iteration needs doubles evaluated as doubles (SSE2 on x86)");

namespace {

#if defined(__x86_64__) || defined(__i386__)
// MXCSR: flush to zero (bit 15), denormals are zero (bit 6), the rounding
// control (bits 13 and 14; 00 is to nearest).
constexpr unsigned kFlushToZero = 1u << 15;
constexpr unsigned kDenormalsAreZero = 1u << 6;
constexpr unsigned kRoundingControl = 3u << 13;
constexpr unsigned kInexactModes = kFlushToZero | kDenormalsAreZero | kRoundingControl;
#endif

}  // namespace

bool FloatStateIsExact() {
#if defined(__x86_64__) || defined(__i386__)
    return (_mm_getcsr() & kInexactModes) == 0;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

bool SetExactFloatState() {
    if (FloatStateIsExact()) return true;
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() & ~kInexactModes);
#else
    std::fesetround(FE_TONEAREST);
#endif
    return false;
}
