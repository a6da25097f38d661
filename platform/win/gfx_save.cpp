// Writing a bitmap to a picture file (PNG, or JPEG or BMP as its name's
// extension asks): the pels copied inside the critical section, encoded
// outside it (PNG by the PNG writer, core/png_encode.h; the others by the
// host's image writer), into a new file beside the target that is renamed
// over it once complete.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/core/png_encode.h"
#include "platform/core/picture_format.h"
#include "platform/win/win_host.h"
#include "platform/win/gfx_state.h"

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

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A new file in the folder of path, open for writing, with the permissions
// of a new file; its name in *temp. -1 and the reason in *failure if the
// folder does not take one.
int NewFileBeside(const std::string& path, std::string* temp, std::string* failure) {
    const std::string folder = FolderOf(path);
    *temp = folder + "/.korvidax-XXXXXX";
    const int fd = ::mkostemp(temp->data(), O_CLOEXEC);
    if (fd < 0) {
        *failure = "cannot create a file in " + folder + ": " + ErrorText(errno);
        return -1;
    }
    ::fchmod(fd, NewFileMode());
    return fd;
}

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

// Encodes the pels in the format into the open file descriptor fd; "" or
// the reason.
std::string Encode(PelImage& image, PictureFormat format, int fd, ULONG cText, const PNGTEXT* aText) {
    int writeError = 0;
    std::string reason;
    bool written;
    if (format == PictureFormat::Png) {
        std::vector<PngText> texts;
        for (ULONG i = 0; i < cText; ++i) texts.push_back({aText[i].pszKey, aText[i].pszText});
        written = WritePngFile(image.View(), fd, texts.data(), texts.size(), &writeError, &reason);
    } else {
        written = HostWritePicture(image.View(), format, fd, cText, aText, &writeError, &reason);
    }
    if (!written) {
        if (writeError != 0) return "cannot write: " + ErrorText(writeError);
        return "cannot encode the picture: " + reason;
    }
    if (::fsync(fd) != 0) return "cannot write: " + ErrorText(errno);
    return "";
}

// A name a picture can be written under: not empty, not a folder's, and
// with an extension of a format the layer writes, which goes to *format.
// False with the reason otherwise.
bool IsFileName(PCSZ pszFile, PictureFormat* format, PSZ pszReason, ULONG cbReason) {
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
    if (IsFolder(pszFile)) {
        SetReason(pszReason, cbReason, "is a folder");
        return false;
    }
    return true;
}

}  // namespace

BOOL GpiSaveBitmap(HBITMAP hbm, PCSZ pszFile, ULONG cText, const PNGTEXT* aText, PSZ pszReason,
                   ULONG cbReason) {
    PictureFormat format;
    if (!IsFileName(pszFile, &format, pszReason, cbReason)) return FALSE;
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
    const std::string path = pszFile;

    PelImage image;
    switch (CopyPels(hbm, &image)) {
    case Copy::NoBitmap:
        SetReason(pszReason, cbReason, "no such bitmap");
        return FALSE;
    case Copy::NoMemory:
        SetReason(pszReason, cbReason, "not enough memory to copy the picture");
        return FALSE;
    case Copy::Done:
        break;
    }

    std::string temp, failure;
    const int fd = NewFileBeside(path, &temp, &failure);
    if (fd < 0) {
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    failure = Encode(image, format, fd, cText, aText);
    if (::close(fd) != 0 && failure.empty()) failure = "cannot write: " + ErrorText(errno);
    if (failure.empty() && ::rename(temp.c_str(), path.c_str()) != 0)
        failure = "cannot rename the new file to its name: " + ErrorText(errno);
    if (!failure.empty()) {
        ::unlink(temp.c_str());
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    return TRUE;
}

BOOL GpiQuerySaveBitmap(PCSZ pszFile, PSZ pszReason, ULONG cbReason) {
    PictureFormat format;
    if (!IsFileName(pszFile, &format, pszReason, cbReason)) return FALSE;
    std::string temp, failure;
    const int fd = NewFileBeside(pszFile, &temp, &failure);
    if (fd < 0) {
        SetReason(pszReason, cbReason, failure);
        return FALSE;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    return TRUE;
}
