// The render thread's own source compiled a second time, with the critical
// section, the drawing calls and the iteration routed through timing hooks
// (render_thread_bench.cpp): every hold of the critical section is timed
// from the return of DosEnterCritSec to the call of DosExitCritSec and
// tagged by what was done inside it. The benchmark runs this build only for
// the hold measurement; its ratios use the library's RenderThread.
// platform.h comes first: the per-pel calls are defined inline in it, and
// the macros below must rename only the calls render_thread.cpp makes.
#include "platform/platform.h"
#include "render/mandel.h"
#include "render/render_thread.h"

USHORT TimedEnterCritSec();
USHORT TimedExitCritSec();
BOOL TimedErase(HPS hps);
LONG TimedSetPel(HPS hps, const POINTL* pptl);
LONG TimedBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptl, LONG lRop,
                 ULONG flOptions);
std::uint16_t TimedMandelIterate(double re, double im, std::uint16_t limit);
void TimedRenderThread(void* arg);

#define DosEnterCritSec TimedEnterCritSec
#define DosExitCritSec TimedExitCritSec
#define GpiErase TimedErase
#define GpiSetPel TimedSetPel
#define GpiBitBlt TimedBitBlt
#define MandelIterate TimedMandelIterate
#define RenderThread TimedRenderThread
#define cBandsRendered cTimedBandsRendered
#define deepPercent timedDeepPercent
#include "render/render_thread.cpp"
