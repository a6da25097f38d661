// The host side of the thin services (win_host.h): the clipboard, the
// writers of the picture formats other than PNG, and the timers.
#include <QClipboard>
#include <QIODevice>
#include <QImageWriter>
#include <QString>
#include <QMimeData>
#include <QGuiApplication>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"

namespace plat {

// ---------------------------------------------------------------- clipboard

bool HostHasClipboard() {
    EnsureApplication();
    return QGuiApplication::clipboard() != nullptr;
}

void HostClearClipboard() {
    EnsureApplication();
    QGuiApplication::clipboard()->clear();
}

void HostSetClipboardImage(const PelArea& pels) {
    EnsureApplication();
    QImage image = ImageOf(pels).copy();
    image.setDevicePixelRatio(1.0);
    QGuiApplication::clipboard()->setImage(image);
}

void HostSetClipboardText(const std::string& text) {
    EnsureApplication();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::optional<std::string> HostClipboardText() {
    EnsureApplication();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

// ---------------------------------------------------------------- JPEG, BMP

// The host's image writer writes through this: straight to the file
// descriptor, keeping the error of a write that fails.
class FileOut : public QIODevice {
public:
    explicit FileOut(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int error = 0;  // errno of the first failed write, or 0
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd_, data + done, std::size_t(len - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (error == 0) error = n < 0 ? errno : ENOSPC;
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int fd_;
};


// The image libraries under the host's writer print their errors to
// standard error themselves, past the host's message handler; the program says what failed in its own one
// line, so the standard error is pointed at /dev/null while it writes.
// (The saves are one at a time: gfx_save.cpp holds its lock meanwhile.)
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

bool HostWritePicture(const PelArea& pels, PictureFormat format, int fd, ULONG cText, const PNGTEXT* aText,
                      int* writeError, std::string* reason) {
    QuietStderr quiet;
    const char* name = format == PictureFormat::Jpeg ? "jpeg" : format == PictureFormat::Bmp ? "bmp" : "png";
    if (!QImageWriter::supportedImageFormats().contains(name)) {
        *writeError = 0;
        *reason = std::string("this system has no writer for ") + (format == PictureFormat::Jpeg ? "JPEG" : "BMP") +
                  " pictures";
        return false;
    }
    FileOut out(fd);
    QImageWriter writer(&out, name);
    if (format == PictureFormat::Jpeg) writer.setQuality(95);
    for (ULONG i = 0; i < cText; ++i)
        writer.setText(QString::fromLatin1(aText[i].pszKey),
                       QString::fromUtf8(aText[i].pszText != nullptr ? aText[i].pszText : ""));
    QImage image = ImageOf(pels);
    // Without the application object (a join without a display puts it off)
    // the image would say 100 dpi, the host's guess with no screen; the
    // screen such a join shows windows on has 96, which a picture saved
    // there says.
    if (!qApp) {
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
    const bool written = writer.write(image);
    *writeError = out.error;
    if (!written) *reason = writer.errorString().toStdString();
    return written && out.error == 0;
}

// ---------------------------------------------------------------- timers

struct HostTimer : QTimer {};

HostTimer* HostMakeTimer(TimerFire fire, HWND hwnd, ULONG id) {
    EnsureApplication();
    auto* t = new HostTimer;
    QObject::connect(t, &QTimer::timeout, [fire, hwnd, id] { fire(hwnd, id); });
    return t;
}

void HostStartTimer(HostTimer* timer, ULONG ms) { timer->start(int(ms)); }

void HostDeleteTimer(HostTimer* timer) {
    timer->stop();
    timer->deleteLater();  // its own call may be running
}

}  // namespace plat
