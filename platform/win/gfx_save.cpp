// Writing a bitmap to a picture file (PNG, or JPEG or BMP as its name's
// extension asks): the pels copied inside the critical section, encoded
// outside it (PNG by the PNG writer, core/png_encode.h; the others by the
// host's image writer), into a new file beside the target that is renamed
// over it once complete. A bitmap nothing draws on any more is encoded
// where it lies, with no copy (GpiSaveBitmapInPlace). What may be
// written over: a new name or a regular file (whose mode the new one
// keeps); a symbolic link is followed to the file it names, which is
// replaced in its own folder; anything else is refused as what it is.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/core/picture_format.h"
#include "platform/core/png_encode.h"
#include "platform/win/gfx_state.h"
#include "platform/win/win_host.h"

using namespace plat;

namespace {

void SetReason(PSZ psz, ULONG cb, const std::string& text) {
    if (psz == nullptr || cb == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), cb - 1);
    std::memcpy(psz, text.data(), n);
    psz[n] = '\0';
    std::replace(psz, psz + n, '\n', ' ');  // one line
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The folder a path names its file in ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The permissions a file made by open(..., 0666) would get: the process's
// umask read without changing it (umask() itself can only be read by
// setting it, which races with other threads creating files).
mode_t NewFileMode() {
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned m;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = mode_t(m);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// A PNG keyword: 1 to 79 printable Latin-1 characters.
bool IsKeyword(PCSZ key) {
    if (key == nullptr) return false;
    const std::size_t n = std::strlen(key);
    if (n == 0 || n > 79) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c < 0x20 || (c > 0x7E && c < 0xA1)) return false;
    }
    return true;
}

// What a name is, when it is not a regular file or nothing.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISCHR(mode)) return "is a character device";
    if (S_ISBLK(mode)) return "is a block device";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    return "is not a regular file";
}

// The file a picture saved under a name goes to: the name itself, or for a
// symbolic link the file the link names (followed link by link, so that a
// link to a name not yet made gives that name), with what is there now.
struct Target {
    std::string path;
    bool exists = false;
    mode_t mode = 0;        // its permissions, when it exists
    bool readOnly = false;  // it exists and this process may not write it
};

// The target of name, or false with the reason: a name or a component of
// it too long for its file system, a folder on the way that cannot be
// searched or is not a folder, too many links, or a target that is not a
// regular file. (A missing folder shows when the new file is made there.)
bool FindTarget(const std::string& name, Target* t, std::string* failure) {
    std::string path = name;
    for (int links = 0;; ++links) {
        if (links > 40) {
            *failure = "too many symbolic links";
            return false;
        }
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *failure = ErrorText(errno);
                return false;
            }
            // A new name: it must fit its folder's file system, which
            // lstat does not say for every file system.
            const std::string folder = FolderOf(path);
            const std::size_t slash = path.rfind('/');
            const std::size_t cchLast = slash == std::string::npos ? path.size() : path.size() - slash - 1;
            const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
            if (nameMax > 0 && cchLast > std::size_t(nameMax)) {
                *failure = "the name is too long for its folder's file system (at most " +
                           std::to_string(nameMax) + " bytes)";
                return false;
            }
            *t = {path, false, 0, false};
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string link(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
            const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
            if (n < 0) {
                *failure = "cannot read the symbolic link: " + ErrorText(errno);
                return false;
            }
            link.resize(std::size_t(n));
            path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + "/" + link;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            *failure = KindOf(st.st_mode);
            return false;
        }
        *t = {path, true, mode_t(st.st_mode & 07777),
              (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0};
        return true;
    }
}

// The hidden file a save writes before it is renamed to its name: removed
// if the process is interrupted (SIGINT, SIGTERM, SIGHUP) meanwhile, which
// then ends as the signal's default would (the shell's 128 + signal).
char szPendingTemp[PATH_MAX + 32];
volatile std::sig_atomic_t fPendingTemp = 0;
std::mutex pendingMutex;  // one save's temp file at a time
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingTemp(int sig) {
    if (fPendingTemp) ::unlink(szPendingTemp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Holds the cleanup for the time a save has a temp file: one save at a
// time, the handlers of the three signals in place meanwhile, the ones
// before restored after. Make creates the file with the signals blocked,
// so that no interruption falls between its making and its noting here.
class PendingTemp {
public:
    PendingTemp() : lock_(pendingMutex) {
        struct sigaction sa = {};
        sa.sa_handler = RemovePendingTemp;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
            // A signal the process ignores stays ignored.
            ::sigaction(kCleanupSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler != SIG_IGN) ::sigaction(kCleanupSignals[i], &sa, nullptr);
        }
    }
    ~PendingTemp() {
        Done();
        for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i)
            ::sigaction(kCleanupSignals[i], &old_[i], nullptr);
    }
    PendingTemp(const PendingTemp&) = delete;
    PendingTemp& operator=(const PendingTemp&) = delete;

    // A new file in the target's folder, open for writing, with the
    // replaced file's permissions or those of a new file; its name in
    // *temp. -1 and the reason in *failure if the folder does not take one.
    int Make(const Target& t, std::string* temp, std::string* failure) {
        const std::string folder = FolderOf(t.path);
        *temp = folder + "/.korvidax-XXXXXX";
        if (temp->size() >= sizeof szPendingTemp) {
            *failure = "cannot create a file in " + folder + ": " + ErrorText(ENAMETOOLONG);
            return -1;
        }
        sigset_t block, before;
        sigemptyset(&block);
        for (int sig : kCleanupSignals) sigaddset(&block, sig);
        pthread_sigmask(SIG_BLOCK, &block, &before);
        const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
        const int error = errno;
        if (fd >= 0) {
            std::memcpy(szPendingTemp, temp->c_str(), temp->size() + 1);
            fPendingTemp = 1;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (fd < 0) {
            *failure = "cannot create a file in " + folder + ": " + ErrorText(error);
            return -1;
        }
        ::fchmod(fd, t.exists ? t.mode : NewFileMode());
        return fd;
    }
    // The file has its name now, or is removed: nothing is left to clean.
    void Done() { fPendingTemp = 0; }

private:
    std::lock_guard<std::mutex> lock_;
    struct sigaction old_[std::size(kCleanupSignals)];
};

// A deep copy of the bitmap's pels, taken while no other thread draws: the
// program draws on bitmaps only inside the critical section, and the
// objects lock keeps the bitmap from being deleted meanwhile.
enum class Copy { Done, NoBitmap, NoMemory };
Copy CopyPels(HBITMAP hbm, PelImage* out) {
    Copy result = Copy::NoBitmap;
    DosEnterCritSec();
    {
        std::lock_guard<std::mutex> g(objectsMutex);
        if (Bitmap* bm = bitmapTable.Get(hbm)) {
            try {
                *out = bm->image;
                result = Copy::Done;
            } catch (const std::bad_alloc&) {
                result = Copy::NoMemory;
            }
        }
    }
    DosExitCritSec();
    return result;
}

// The bitmap's own pels, for a caller that has stated that nothing draws
// on it nor deletes it while they are read.
Copy PelsInPlace(HBITMAP hbm, PelArea* out) {
    std::lock_guard<std::mutex> g(objectsMutex);
    Bitmap* bm = bitmapTable.Get(hbm);
    if (bm == nullptr) return Copy::NoBitmap;
    *out = bm->image.View();
    return Copy::Done;
}

// The PNG writer a save uses: ours, or for the process benchmark's
// comparisons (bench/process) the one chosen by KORVIDAX_PNG_WRITER: "qt",
// the host's image writer, which the program used before its own; "stored",
// ours with no compression, the floor of the writing.
enum class PngWriter { Ours, Host, Stored };
PngWriter PngWriterOfEnvironment() {
    const char* psz = std::getenv("KORVIDAX_PNG_WRITER");
    if (psz != nullptr && std::strcmp(psz, "qt") == 0) return PngWriter::Host;
    if (psz != nullptr && std::strcmp(psz, "stored") == 0) return PngWriter::Stored;
    return PngWriter::Ours;
}

// Encodes the pels in the format into the open file descriptor fd; "" or
// the reason.
std::string Encode(const PelArea& pels, PictureFormat format, int fd, ULONG cText, const PNGTEXT* aText) {
    int writeError = 0;
    std::string reason;
    bool written;
    const PngWriter writer = format == PictureFormat::Png ? PngWriterOfEnvironment() : PngWriter::Host;
    if (writer != PngWriter::Host) {
        std::vector<PngText> texts;
        for (ULONG i = 0; i < cText; ++i) texts.push_back({aText[i].pszKey, aText[i].pszText});
        PngOptions options;
        if (writer == PngWriter::Stored) options.level = 0;
        written = WritePngFile(pels, fd, texts.data(), texts.size(), &writeError, &reason, options);
    } else {
        written = HostWritePicture(pels, format, fd, cText, aText, &writeError, &reason);
    }
    if (!written) {
        if (writeError != 0) return "cannot write: " + ErrorText(writeError);
        return "cannot encode the picture: " + reason;
    }
    if (::fsync(fd) != 0) return "cannot write: " + ErrorText(errno);
    return "";
}

// The target of a name a picture can be written under, and the format its
// extension asks for, or false with the reason in pszReason.
bool TargetOf(PCSZ pszFile, Target* t, PictureFormat* format, PSZ pszReason, ULONG cbReason) {
    if (pszFile == nullptr || pszFile[0] == '\0') {
        SetReason(pszReason, cbReason, "no file name");
        return false;
    }
    std::string extension;
    if (!PictureFormatOf(pszFile, format, &extension)) {
        SetReason(pszReason, cbReason,
                  "cannot write " + extension + " files (the name may end in .png, .jpg, .jpeg or .bmp)");
        return false;
    }
    std::string failure;
    if (!FindTarget(pszFile, t, &failure)) {
        SetReason(pszReason, cbReason, failure);
        return false;
    }
    return true;
}

// The memory GpiReserveSaveBitmap set aside for the next save of a bitmap.
std::mutex reservedMutex;
HBITMAP hbmReserved = NULLHANDLE;
PelImage reservedImage;

// The pels of hbm in *out, in the memory set aside for it if there is some
// (the copy then reuses it: same size, no allocation).
Copy CopyPelsReserved(HBITMAP hbm, PelImage* out) {
    {
        std::lock_guard<std::mutex> g(reservedMutex);
        if (hbm == hbmReserved) {
            *out = std::move(reservedImage);
            reservedImage = PelImage();
            hbmReserved = NULLHANDLE;
        }
    }
    return CopyPels(hbm, out);
}

// GpiSaveBitmap (fCopy) and GpiSaveBitmapInPlace.
BOOL SaveBitmap(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason, ULONG cbReason,
                bool fCopy) {
    Target target;
    PictureFormat format;
    if (!TargetOf(pszFile, &target, &format, pszReason, cbReason)) return FALSE;
    if (cText > 0 && aText == nullptr) {
        SetReason(pszReason, cbReason, "no text chunks given");
        return FALSE;
    }
    for (ULONG i = 0; i < cText; ++i) {
        if (!IsKeyword(aText[i].pszKey)) {
            SetReason(pszReason, cbReason, "a text chunk's keyword is not 1 to 79 printable characters");
            return FALSE;
        }
    }

    PelImage image;  // the copy, when one is made
    PelArea pels;
    switch (fCopy ? CopyPelsReserved(hbm, &image) : PelsInPlace(hbm, &pels)) {
    case Copy::NoBitmap:
        SetReason(pszReason, cbReason, "no such bitmap");
        return FALSE;
    case Copy::NoMemory:
        SetReason(pszReason, cbReason, "not enough memory to copy the picture");
        return FALSE;
    case Copy::Done:
        break;
    }
    if (fCopy) pels = image.View();

    PendingTemp pending;
    std::string temp, failure;
    const int fd = pending.Make(target, &temp, &failure);
    if (fd < 0) {
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    failure = Encode(pels, format, fd, cText, aText);
    if (::close(fd) != 0 && failure.empty()) failure = "cannot write: " + ErrorText(errno);
    if (failure.empty() && ::rename(temp.c_str(), target.path.c_str()) != 0)
        failure = "cannot rename the new file to its name: " + ErrorText(errno);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        pending.Done();
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    pending.Done();
    return TRUE;
}

}  // namespace

BOOL GpiSaveBitmap(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason,
                   ULONG cbReason) {
    return SaveBitmap(hbm, pszFile, cText, aText, pszReason, cbReason, true);
}

BOOL GpiSaveBitmapInPlace(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason,
                          ULONG cbReason) {
    return SaveBitmap(hbm, pszFile, cText, aText, pszReason, cbReason, false);
}

BOOL GpiQuerySaveBitmap(PCSZ pszFile, PSZ pszReason, ULONG cbReason) {
    Target target;
    PictureFormat format;
    if (!TargetOf(pszFile, &target, &format, pszReason, cbReason)) return FALSE;
    if (target.readOnly) {
        SetReason(pszReason, cbReason, SAVE_REASON_READONLY);
        return FALSE;
    }
    PendingTemp pending;
    std::string temp, failure;
    const int fd = pending.Make(target, &temp, &failure);
    if (fd < 0) {
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    return TRUE;
}

BOOL GpiReserveSaveBitmap(HBITMAP hbm, PSZ pszReason, ULONG cbReason) {
    LONG cx = 0, cy = 0;
    {
        std::lock_guard<std::mutex> g(objectsMutex);
        Bitmap* bm = bitmapTable.Get(hbm);
        if (bm == nullptr) {
            SetReason(pszReason, cbReason, "no such bitmap");
            return FALSE;
        }
        cx = bm->image.width;
        cy = bm->image.height;
    }
    std::lock_guard<std::mutex> g(reservedMutex);
    hbmReserved = NULLHANDLE;
    reservedImage = PelImage();
    PelImage image;
    if (!image.Make(int(cx), int(cy), gfx::Pixel(0))) {
        SetReason(pszReason, cbReason,
                  "not enough memory to save a picture of " + std::to_string(cx) + "x" + std::to_string(cy));
        return FALSE;
    }
    reservedImage = std::move(image);
    hbmReserved = hbm;
    return TRUE;
}
