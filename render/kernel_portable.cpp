// The kernel for any processor: GCC vector extensions of two doubles, the
// width every vector unit has (SSE2, NEON, VSX), which the compiler maps to
// the target's own instructions.
#include <cstdint>

#include "render/kernel_levels.h"
#include "render/mandel.h"
#include "render/shortcuts.h"

namespace kernel_portable {
namespace {

#include "render/kernel_lanes.h"

struct Portable {
    typedef double Reg __attribute__((vector_size(16)));
    typedef long long Mask __attribute__((vector_size(16)));
    static constexpr int kWidth = 2;

    static Reg Load(const double* p) {
        Reg r;
        __builtin_memcpy(&r, p, sizeof r);
        return r;
    }
    static void Store(double* p, Reg v) { __builtin_memcpy(p, &v, sizeof v); }
    static Reg Set1(double d) { return Reg{d, d}; }
    static Reg Mul(Reg a, Reg b) { return a * b; }
    static Reg Add(Reg a, Reg b) { return a + b; }
    static Reg Sub(Reg a, Reg b) { return a - b; }
    static Mask Escaped(Reg sum, Reg four) { return sum >= four; }
    static Mask NotBelow(Reg sum, Reg four) { return ~(sum < four); }
    static Mask Equal(Reg a, Reg b) { return a == b; }
    static Mask AtLeast(Reg a, Reg b) { return a >= b; }
    static Reg Blend(Mask m, Reg a, Reg b) { return (Reg)(((Mask)a & m) | ((Mask)b & ~m)); }
    static Mask Or(Mask a, Mask b) { return a | b; }
    static Mask And(Mask a, Mask b) { return a & b; }
    static bool Any(Mask m) { return (m[0] | m[1]) != 0; }
    static unsigned Bits(Mask m) {
        return unsigned(m[0] & 1) | unsigned(m[1] & 1) << 1;
    }
};

}  // namespace

const LevelKernels kKernels = LevelEntries<Portable, kPortableVectors, kPortableBlock, kPortableDefers>::kTable;

}  // namespace kernel_portable
