// A surface is a retained image of device pixels that presentation spaces
// draw on: the client area of a window, or a bitmap. The window system owns
// the surfaces of windows (it sizes them with the window and shows them in
// the host's paint event); the graphics side draws on any surface.
//
// Rows: pel row r of a surface of height h is image row h - 1 - r (the
// image is stored top-down as the host wants it; pel coordinates have the
// origin at the lower left).
#pragma once

#include <QImage>
#include <QRect>
#include <mutex>

namespace plat {

struct Surface {
    virtual ~Surface() = default;

    // Guards image: its pels and its size. Held only for the duration of one
    // drawing call or one host repaint, never while waiting for anything else.
    std::mutex lock;
    // QImage::Format_RGB32, device pixels.
    QImage image;

    // Called by a drawing call (from any thread, with lock NOT held) after it
    // changed pels of image inside rect (image coordinates, top-down). A
    // window's surface asks the host to repaint that area on the GUI thread,
    // without blocking the caller and without waiting for the GUI thread.
    // A bitmap's surface does nothing.
    virtual void Touched(const QRect& rect) { (void)rect; }
};

}  // namespace plat
