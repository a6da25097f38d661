// Progress of a pass from its finished bands.
#include "window/core/progress.h"

#include <cstdio>

#include "render/schedule.h"

double PassShare(long long cBands, int cxImage, int cyImage) {
    const long long total = PointsPerPass(cxImage, cyImage);
    // An image without points counts as done, which also keeps the division below from a zero
    // total.
    if (total <= 0) return 1.0;
    long long done = 0;
    for (int s = kFirstBlockSize; s > 0 && cBands > 0; s = NextBlockSize(s)) {
        // Rounded up, since a partial block at the edge counts as a whole one: 100 rows at size 64
        // give (100 + 63) / 64 = 2 bands.
        const long long bands = (cyImage + s - 1) / s;
        const long long perBand = (cxImage + s - 1) / s;
        // Whole sizes are used up first; just the size where the bands run out is counted in part.
        const long long now = cBands < bands ? cBands : bands;
        done += now * perBand;
        cBands -= now;
    }
    return double(done) / double(total);
}

double FinalPassShare(long long cBands, int cyImage) {
    if (cyImage <= 0 || cBands >= cyImage) return 1.0;
    return cBands <= 0 ? 0.0 : double(cBands) / double(cyImage);
}

int PassBlockSize(long long cBands, int /*cxImage*/, int cyImage) {
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) {
        const long long bands = (cyImage + s - 1) / s;
        // cBands is a count, so when it equals bands this size is finished and the next one is
        // being drawn.
        if (cBands < bands) return s;
        cBands -= bands;
    }
    return 1;
}

int FormatProgress(char* pszBuffer, std::size_t cbBuffer, double share, double seconds) {
    if (cbBuffer == 0) return 0;
    if (!(share >= 0)) share = 0;  // NaN too
    if (share > 1) share = 1;
    // Rounded down: 100 % only when the pass is complete.
    const int percent = int(share * 100.0);
    const int cch = std::snprintf(pszBuffer, cbBuffer, "\r%3d %%  %.1f s", percent, seconds);
    if (cch < 0) {
        pszBuffer[0] = '\0';
        return 0;
    }
    // snprintf returns the length it wanted; a cut text holds cbBuffer - 1 characters.
    return std::size_t(cch) < cbBuffer ? cch : int(cbBuffer - 1);
}
