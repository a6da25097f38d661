// The progress line of a picture rendered from the command line: how much
// of the pass is done, from the number of bands the render thread has
// finished, and the line that says so on a terminal.
#pragma once

#include <cstddef>

// The share (0 to 1) of a pass's points computed once its first cBands
// bands of rows are done: the bands of size 64 first, then those of 32, and
// so on, each band holding one row of blocks of its size.
double PassShare(long long cBands, int cxImage, int cyImage);

// The same for a pass of the 1-pel size alone (a picture with no window,
// render/engine.h): one band a row.
double FinalPassShare(long long cBands, int cyImage);

// The block size the pass is drawing once cBands bands are done (1 when
// it is through).
int PassBlockSize(long long cBands, int cxImage, int cyImage);

// The text of the progress line, "\r<pct> %  <seconds> s": written over
// itself each time, from the start of the line. Returns the number of
// characters the buffer holds (cut to fit).
int FormatProgress(char* pszBuffer, std::size_t cbBuffer, double share, double seconds);

// What erases the progress line once the picture is done.
inline constexpr const char* kProgressErase = "\r\033[K";
// The line appears only once a picture has taken this long.
inline constexpr double kProgressDelaySeconds = 0.5;
