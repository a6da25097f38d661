// The host's display: whether it can be opened before the host tries (the
// host ends the process when it cannot), and what happens when it is lost
// while the program runs; the host's messages that concern neither the
// program nor its user are dropped.
#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/qt/qt_widgets.h"
#include "platform/win/win_host.h"

namespace plat {
namespace {

QtMessageHandler previousHandler = nullptr;

// "DISPLAY is \":0\"", or that it is not set.
std::string DisplayText() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return "DISPLAY is not set";
    return std::string("DISPLAY is \"") + display + "\"";
}

// The host's messages (its own and those of the libraries under it, such
// as the PNG encoder's "libpng error: Write Error" or a warning about an
// icon as the display goes) are not the program's: it says what went wrong
// in one line of its own, so they are dropped, but for
//  - the warning about a broken connection to the X server, after which the
//    host ends the process with exit code 1 itself: the program's line
//    instead, and the end at once;
//  - a fatal message, which the host ends the process with: it goes to
//    standard error as the host writes it.
void HostMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) {
        // One line in the program's words instead, and the end at once: the
        // exit the host would make runs the static destructors while the
        // program's other threads may still be drawing.
        const std::string line =
            std::string(program_invocation_short_name) + ": lost the display: " + DisplayText() + "\n";
        if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
            // Nothing more can be done about it.
        }
        ::_exit(1);
    }
    if (type == QtFatalMsg) previousHandler(type, context, message);
}

}  // namespace

bool HostDisplayReachable() {
    // The X11 platform is the host's choice unless the environment names
    // another first (then the host itself finds out), or a Wayland session
    // is running (the host may prefer it).
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    std::string_view first = chosen != nullptr ? chosen : "";
    first = first.substr(0, first.find(';'));
    first = first.substr(0, first.find(':'));
    if (!first.empty() && first != "xcb") return true;
    if (first.empty()) {
        const char* session = std::getenv("XDG_SESSION_TYPE");
        if (session != nullptr && std::strcmp(session, "wayland") == 0 &&
            std::getenv("WAYLAND_DISPLAY") != nullptr)
            return true;
    }
    // The host's own connection to the X server takes many round trips
    // (tens of milliseconds on a busy server): fontconfig's configuration
    // is read meanwhile. (With no server to wait for there is nothing to
    // read it alongside.)
    StartReadingFontConfiguration();
    // The same connection the host makes, to the server DISPLAY names.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool open = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return open;
}

void HostWatchMessages() {
    // Once: a second host application object keeps the filter in place.
    static const QtMessageHandler previous = qInstallMessageHandler(HostMessage);
    previousHandler = previous;
}

}  // namespace plat
