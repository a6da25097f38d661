// Saving a bitmap as a PNG file, on the real host (offscreen): the pels read
// back exactly and upright with the text chunks; a copy taken while another
// thread draws is never torn, and no write of the file is made inside the
// critical section, so the drawing goes on during the encoding;
// every failure leaves nothing under the name (and nothing beside it) and
// says why in one line.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

constexpr ULONG PS_OPTIONS = PU_PELS | GPIT_MICRO | GPIA_ASSOC;

// While watched, each write() counts, and counts again if the writing thread
// holds the critical section (its depth of holds, core/per_pel.h).
std::atomic<bool> watchWrites{false};
std::atomic<int> watchedWrites{0};
std::atomic<int> writesInSection{0};

HAB hab = 0;

class SaveEnvironment : public ::testing::Environment {
public:
    void SetUp() override { hab = WinInitialize(0); }
    void TearDown() override { WinTerminate(hab); }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new SaveEnvironment);

struct MemPs {
    HDC hdc = 0;
    HPS hps = 0;
    HBITMAP hbm = 0;
    LONG cx = 0, cy = 0;

    MemPs(LONG w, LONG h) : cx(w), cy(h) {
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL size{0, 0};
        hps = GpiCreatePS(hab, hdc, &size, PS_OPTIONS);
        BITMAPINFOHEADER bmi{12, USHORT(w), USHORT(h), 1, 32};
        hbm = GpiCreateBitmap(hps, &bmi, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    }
    ~MemPs() {
        GpiSetBitmap(hps, 0);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
    void Pel(LONG x, LONG y, ULONG rgb) {
        GpiSetColor(hps, LONG(rgb));
        POINTL p{x, y};
        GpiSetPel(hps, &p);
    }
    void Fill(ULONG rgb) {
        GpiSetColor(hps, LONG(rgb));
        POINTL box[2] = {{0, 0}, {cx, cy}};
        GpiBitBlt(hps, 0, 2, box, ROP_PATCOPY, BBO_OR);
    }
};

// A colour that differs from pel to pel (and, with k, from picture to picture).
ULONG Noise(LONG x, LONG y, ULONG k = 0) {
    ULONG h = ULONG(x) * 0x9E3779B1u ^ ULONG(y) * 0x85EBCA77u ^ k * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h & 0xFFFFFF;
}

// A fresh, empty folder for one test.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/korvidax-save-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        chmod(path.c_str(), 0700);
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // The names in the folder, sorted.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.insert(n);
            }
            closedir(d);
        }
        return names;
    }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The types of the chunks of a PNG file, in order.
std::vector<std::string> ChunkTypes(const std::string& png) {
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
        const std::size_t length = std::size_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        types.push_back(png.substr(at + 4, 4));
        at += 12 + length;
    }
    return types;
}

const PNGTEXT kTexts[] = {{"xLeft", "-2.25"}, {"Software", "KORVIDAX"}, {"Comment", "Gr\xc3\xbc\xc3\x9f" "e"}};

TEST(SaveBitmap, PelsReadBackExactlyAndUprightWithTheTextChunks) {
    Folder dir;
    MemPs mem(37, 23);
    for (LONG y = 0; y < mem.cy; ++y)
        for (LONG x = 0; x < mem.cx; ++x) mem.Pel(x, y, Noise(x, y));
    char reason[100] = "untouched";
    ASSERT_TRUE(GpiSaveBitmap(mem.hbm, (dir / "a.png").c_str(), 3, kTexts, reason, sizeof reason));
    EXPECT_STREQ(reason, "untouched");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.png"});

    const std::string png = ReadFile(dir / "a.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const std::vector<std::string> types = ChunkTypes(png);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");

    QImageReader reader(QString::fromStdString(dir / "a.png"));
    QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(image.width(), 37);
    ASSERT_EQ(image.height(), 23);
    EXPECT_FALSE(image.hasAlphaChannel());
    int wrong = 0;
    for (LONG y = 0; y < mem.cy; ++y)
        for (LONG x = 0; x < mem.cx; ++x)  // the top row of the picture is the bitmap's top row
            wrong += (image.pixel(x, mem.cy - 1 - y) & 0xFFFFFF) != Noise(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(image.text("xLeft").toStdString(), "-2.25");
    EXPECT_EQ(image.text("Software").toStdString(), "KORVIDAX");
    EXPECT_EQ(image.text("Comment"), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));

    // The file has the permissions of any new file (the umask applied).
    struct stat st;
    ASSERT_EQ(stat((dir / "a.png").c_str(), &st), 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // An existing file is replaced whole.
    MemPs other(5, 4);
    other.Fill(0x123456);
    ASSERT_TRUE(GpiSaveBitmap(other.hbm, (dir / "a.png").c_str(), 0, nullptr, nullptr, 0));
    QImage replaced(QString::fromStdString(dir / "a.png"));
    ASSERT_EQ(replaced.size(), QSize(5, 4));
    EXPECT_EQ(replaced.pixel(4, 3) & 0xFFFFFF, 0x123456u);
    EXPECT_TRUE(replaced.text("xLeft").isEmpty());
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.png"});
}

// The name's extension chooses the format, whatever its case: PNG for
// .png and for a name without one, JPEG for .jpg and .jpeg, BMP for .bmp;
// the file reads back as that format with the bitmap's picture (BMP
// exactly, JPEG within its losses).
TEST(SaveBitmap, TheNamesExtensionChoosesTheFormat) {
    Folder dir;
    MemPs mem(40, 24);
    for (LONG y = 0; y < mem.cy; ++y)
        for (LONG x = 0; x < mem.cx; ++x) mem.Pel(x, y, x < 20 ? 0x2060A0 : 0xF0D030);  // two even halves
    struct {
        const char* name;
        const char* format;  // as the host's reader names it
        const char* magic;   // the file's first bytes
        int tolerance;       // per channel
    } const cases[] = {
        {"a.png", "png", "\x89PNG", 0},   {"noext", "png", "\x89PNG", 0}, {".hidden", "png", "\x89PNG", 0},
        {"b.jpg", "jpeg", "\xFF\xD8\xFF", 12}, {"c.JPEG", "jpeg", "\xFF\xD8\xFF", 12}, {"d.bmp", "bmp", "BM", 0},
        {"e.Bmp", "bmp", "BM", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char reason[200] = "";
        ASSERT_TRUE(GpiSaveBitmap(mem.hbm, (dir / c.name).c_str(), 3, kTexts, reason, sizeof reason)) << reason;
        EXPECT_TRUE(GpiQuerySaveBitmap((dir / c.name).c_str(), nullptr, 0));
        EXPECT_EQ(ReadFile(dir / c.name).rfind(c.magic, 0), 0u);
        QImageReader reader(QString::fromStdString(dir / c.name));
        EXPECT_EQ(reader.format().toStdString(), c.format);
        QImage image = reader.read();
        ASSERT_EQ(image.size(), QSize(40, 24)) << reader.errorString().toStdString();
        int worst = 0;
        for (LONG y = 0; y < mem.cy; ++y)
            for (LONG x = 0; x < mem.cx; ++x) {
                if (x == 19 || x == 20) continue;  // the edge, where JPEG rings
                const QRgb want = x < 20 ? 0x2060A0 : 0xF0D030, got = image.pixel(x, mem.cy - 1 - y);
                worst = std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                  std::abs(qBlue(got) - qBlue(want))});
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

// Each failure returns FALSE with one line that says why, and leaves the
// folder as it was: no file under the name, no temporary file beside it.
TEST(SaveBitmap, FailuresLeaveNothingAndSayWhy) {
    Folder dir;
    MemPs mem(8, 8);
    { std::ofstream(dir / "plain") << "not a folder"; }
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    const PNGTEXT badKey[] = {{"", "empty keyword"}};
    HBITMAP stale = 0;
    {
        MemPs gone(2, 2);
        stale = gone.hbm;
    }
    struct Case {
        const char* what;
        HBITMAP hbm;
        std::string file;
        ULONG cText;
        const PNGTEXT* aText;
        const char* reasonHas;
    } cases[] = {
        {"folder part is a file", mem.hbm, dir / "plain/a.png", 0, nullptr, "Not a directory"},
        {"folder missing", mem.hbm, dir / "none/a.png", 0, nullptr, "No such file or directory"},
        {"name is a folder", mem.hbm, dir / "sub", 0, nullptr, "folder"},
        {"empty name", mem.hbm, "", 0, nullptr, "name"},
        {"no such bitmap", 0, dir / "a.png", 0, nullptr, "bitmap"},
        {"bitmap deleted", stale, dir / "a.png", 0, nullptr, "bitmap"},
        {"empty keyword", mem.hbm, dir / "a.png", 1, badKey, "keyword"},
        {"no format of the extension", mem.hbm, dir / "a.gif", 0, nullptr, "cannot write .gif files"},
        {"an extension's case kept", mem.hbm, dir / "a.Tiff", 0, nullptr, "cannot write .Tiff files"},
    };
    for (const Case& c : cases) {
        const std::set<std::string> before = dir.Names();
        char reason[200] = "";
        EXPECT_FALSE(GpiSaveBitmap(c.hbm, c.file.c_str(), c.cText, c.aText, reason, sizeof reason))
            << c.what;
        EXPECT_NE(std::string(reason).find(c.reasonHas), std::string::npos)
            << c.what << ": " << reason;
        EXPECT_EQ(std::string(reason).find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(dir.Names(), before) << c.what;
        // The check made before the work gives the same answer for the name.
        if (c.hbm == mem.hbm && c.cText == 0) {
            char early[200] = "";
            EXPECT_FALSE(GpiQuerySaveBitmap(c.file.c_str(), early, sizeof early)) << c.what;
            EXPECT_STREQ(early, reason) << c.what;
            EXPECT_EQ(dir.Names(), before) << c.what;
        }
    }
    EXPECT_TRUE(GpiQuerySaveBitmap((dir / "fine.png").c_str(), nullptr, 0));
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"plain", "sub"}));  // the trial file is gone
    struct stat st;
    ASSERT_EQ(stat((dir / "sub").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "plain"), "not a folder");

    // The reason is cut to the buffer, with its terminator.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_FALSE(GpiSaveBitmap(0, (dir / "a.png").c_str(), 0, nullptr, small, 5));
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(small[5], 'x');
}

// Runs fn in a forked child and returns its exit status (-1 if it did not
// exit normally). The child must not return into the test framework.
int InChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

bool IsPng(const std::string& path) { return ReadFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// What a name names decides what is written: over a regular file, a new file
// with the old one's mode (a read-only one too: the query says so first,
// the save replaces it as asked); through a symbolic link, the file it
// names, in that file's folder, the link kept; a FIFO or a device is
// refused as what it is and left alone; a name component too long for the
// file system is refused before anything is made.
TEST(SaveBitmap, WhatTheNameNamesDecidesWhatIsWritten) {
    Folder dir, other;
    MemPs mem(8, 8);
    mem.Fill(0x336699);
    char reason[200] = "";

    // Modes kept.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        const std::string file = dir / ("m" + std::to_string(mode) + ".png");
        { std::ofstream(file) << "old"; }
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        const bool fQueried = GpiQuerySaveBitmap(file.c_str(), reason, sizeof reason);
        const bool fReadOnly = (mode & 0200) == 0;
        EXPECT_EQ(fQueried, !fReadOnly) << std::oct << mode;
        if (fReadOnly) {
            EXPECT_STREQ(reason, SAVE_REASON_READONLY);
        }
        ASSERT_TRUE(GpiSaveBitmap(mem.hbm, file.c_str(), 0, nullptr, reason, sizeof reason)) << reason;
        EXPECT_TRUE(IsPng(file));
        EXPECT_EQ(ModeOf(file), mode) << std::oct << mode;
    }

    // Through a link to a file in another folder, and a link to a name not
    // yet made there (relative to the link's folder).
    { std::ofstream(other / "target.png") << "old"; }
    ASSERT_EQ(chmod((other / "target.png").c_str(), 0600), 0);
    ASSERT_EQ(symlink((other / "target.png").c_str(), (dir / "link.png").c_str()), 0);
    ASSERT_EQ(symlink(("../" + other.path.substr(other.path.rfind('/') + 1) + "/new.png").c_str(),
                      (dir / "dangling.png").c_str()),
              0);
    for (const char* name : {"link.png", "dangling.png"}) {
        const std::set<std::string> namesBefore = dir.Names();
        ASSERT_TRUE(GpiQuerySaveBitmap((dir / name).c_str(), reason, sizeof reason)) << reason;
        ASSERT_TRUE(GpiSaveBitmap(mem.hbm, (dir / name).c_str(), 0, nullptr, reason, sizeof reason)) << reason;
        struct stat st;
        ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is no longer a link";
        EXPECT_EQ(dir.Names(), namesBefore) << name;
    }
    EXPECT_TRUE(IsPng(other / "target.png"));
    EXPECT_EQ(ModeOf(other / "target.png"), 0600u);
    EXPECT_TRUE(IsPng(other / "new.png"));
    EXPECT_EQ(other.Names(), (std::set<std::string>{"new.png", "target.png"}));

    // Refused as what they are, and left alone.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Refusal {
        std::string file;
        const char* reason;
    } refusals[] = {
        {dir / "fifo", "is a FIFO"},
        {dir / (std::string(300, 'n') + ".png"), "too long"},
    };
    for (const Refusal& r : refusals) {
        const std::set<std::string> namesBefore = dir.Names();
        EXPECT_FALSE(GpiQuerySaveBitmap(r.file.c_str(), reason, sizeof reason)) << r.file;
        EXPECT_NE(std::string(reason).find(r.reason), std::string::npos) << reason;
        EXPECT_FALSE(GpiSaveBitmap(mem.hbm, r.file.c_str(), 0, nullptr, reason, sizeof reason)) << r.file;
        EXPECT_NE(std::string(reason).find(r.reason), std::string::npos) << reason;
        EXPECT_EQ(dir.Names(), namesBefore);
    }
    struct stat st;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // /dev/null is only asked about: the query makes nothing there.
    EXPECT_FALSE(GpiQuerySaveBitmap("/dev/null", reason, sizeof reason));
    EXPECT_STREQ(reason, "is a character device");
}

// A bitmap nothing draws on any more, saved where it lies: the same file,
// byte for byte, as the copying save writes, in every format, and the same
// refusals.
TEST(SaveBitmap, InPlaceWritesTheCopyingSavesFile) {
    Folder dir;
    MemPs mem(301, 203);  // rows of an odd length, more than one band
    for (LONG y = 0; y < mem.cy; ++y)
        for (LONG x = 0; x < mem.cx; ++x) mem.Pel(x, y, (x / 7 + y / 5) % 3 == 0 ? Noise(x, y) : 0x2060A0);
    for (const char* name : {"a.png", "b.jpg", "c.bmp"}) {
        SCOPED_TRACE(name);
        const std::string copied = dir / (std::string("copied-") + name), inPlace = dir / (std::string("in-place-") + name);
        char reason[200] = "";
        ASSERT_TRUE(GpiSaveBitmap(mem.hbm, copied.c_str(), 3, kTexts, reason, sizeof reason)) << reason;
        ASSERT_TRUE(GpiSaveBitmapInPlace(mem.hbm, inPlace.c_str(), 3, kTexts, reason, sizeof reason)) << reason;
        const std::string file = ReadFile(inPlace);
        EXPECT_GT(file.size(), 1000u);
        EXPECT_TRUE(file == ReadFile(copied));
    }
    EXPECT_EQ(dir.Names().size(), 6u);  // no temporary file left
    char reason[200] = "";
    EXPECT_FALSE(GpiSaveBitmapInPlace(0, (dir / "none.png").c_str(), 0, nullptr, reason, sizeof reason));
    EXPECT_STREQ(reason, "no such bitmap");
    EXPECT_FALSE(GpiSaveBitmapInPlace(mem.hbm, (dir / "a.gif").c_str(), 0, nullptr, reason, sizeof reason));
    EXPECT_NE(std::string(reason).find("gif"), std::string::npos) << reason;
    EXPECT_EQ(dir.Names().size(), 6u);
}

// The memory a save needs for its copy, set aside before a long piece of
// work: the save then succeeds under a memory limit that leaves no room
// for the copy, where without the reservation it fails for want of memory.
// A save in place needs neither the copy nor the reservation.
TEST(SaveBitmap, ReservedMemoryCarriesTheSaveThroughALimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer maps its shadow memory over most of the address space,
    // so an address-space limit ends the child in the sanitizer itself.
    GTEST_SKIP() << "an address-space limit does not apply under a sanitizer";
#endif
    Folder dir;
    // 72 MB of pels, as much again for the copy: more than the 64 MiB heap
    // of a thread's malloc arena, where a copy could otherwise be placed
    // within memory the process has mapped already (the arenas the
    // encoder's threads left behind).
    MemPs big(4500, 4000);
    big.Fill(0x102030);
    enum class Save { kCopy, kReserved, kInPlace };
    auto saveUnderLimit = [&](Save how) {
        return InChild([&] {
            char reason[200] = "";
            if (how == Save::kReserved && !GpiReserveSaveBitmap(big.hbm, reason, sizeof reason)) return 10;
            long pages = 0;
            if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            if (pages == 0) return 11;
            // Room for the encoder's buffers, not for a second copy.
            const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (32u << 20);
            rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_AS, &rl) != 0) return 12;
            const BOOL saved =
                how == Save::kInPlace
                    ? GpiSaveBitmapInPlace(big.hbm, (dir / "big.png").c_str(), 0, nullptr, reason, sizeof reason)
                    : GpiSaveBitmap(big.hbm, (dir / "big.png").c_str(), 0, nullptr, reason, sizeof reason);
            if (!saved) return std::string(reason).find("memory") != std::string::npos ? 1 : 13;
            return 0;
        });
    };
    EXPECT_EQ(saveUnderLimit(Save::kCopy), 1) << "the limit leaves room for the copy after all";
    EXPECT_EQ(saveUnderLimit(Save::kReserved), 0);
    EXPECT_TRUE(IsPng(dir / "big.png"));
    ASSERT_EQ(unlink((dir / "big.png").c_str()), 0);
    EXPECT_EQ(saveUnderLimit(Save::kInPlace), 0);
    EXPECT_TRUE(IsPng(dir / "big.png"));
    char reason[200] = "";
    EXPECT_FALSE(GpiReserveSaveBitmap(0, reason, sizeof reason));
    EXPECT_NE(std::string(reason).find("bitmap"), std::string::npos);
}

// A folder the process may not write into: as root, the check is made in a
// child that has given up its privileges (root writes anywhere).
TEST(SaveBitmap, FolderWithoutWritePermissionFails) {
    Folder dir;
    MemPs mem(8, 8);
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0555), 0);
    chmod(dir.path.c_str(), 0755);
    const std::string file = dir / "ro/a.png";
    const int status = InChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        char reason[200] = "";
        if (GpiSaveBitmap(mem.hbm, file.c_str(), 0, nullptr, reason, sizeof reason)) return 11;
        if (std::string(reason).find("Permission denied") == std::string::npos) return 12;
        if (std::string(reason).find(dir.path + "/ro") == std::string::npos) return 13;
        return 0;
    });
    EXPECT_EQ(status, 0);
    DIR* d = opendir((dir / "ro").c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (readdir(d) != nullptr) ++entries;
    closedir(d);
    EXPECT_EQ(entries, 2);  // "." and ".."
}

// A write that fails half-way (the file size limit stands in for a full
// disk): nothing under the name, no temporary file, an existing file kept.
TEST(SaveBitmap, WriteFailingHalfWayKeepsTheOldFile) {
    Folder dir;
    MemPs mem(300, 300);
    for (LONG y = 0; y < mem.cy; ++y)
        for (LONG x = 0; x < mem.cx; ++x) mem.Pel(x, y, Noise(x, y));
    { std::ofstream(dir / "old.png") << "the old picture"; }
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        char reason[200] = "";
        if (GpiSaveBitmap(mem.hbm, (dir / "old.png").c_str(), 0, nullptr, reason, sizeof reason))
            return 11;
        if (std::string(reason).find("File too large") == std::string::npos) {
            std::fprintf(stderr, "reason: %s\n", reason);
            return 12;
        }
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"old.png"});
    EXPECT_EQ(ReadFile(dir / "old.png"), "the old picture");
}

// Another thread drawing on the bitmap inside the critical section: every
// saved picture is one whole frame of its drawing, never parts of two.
struct Drawer {
    MemPs* mem;
    std::atomic<bool> stop{false};
    std::atomic<ULONG> frames{0};
    RAMSEM done{1};
};

void DrawFrames(void* arg) {
    auto* d = static_cast<Drawer*>(arg);
    WinInitialize(0);
    for (ULONG k = 1; !d->stop.load(); ++k) {
        DosEnterCritSec();
        // Row by row, so a copy taken in the middle would see two colours.
        for (LONG y = 0; y < d->mem->cy; ++y) {
            GpiSetColor(d->mem->hps, LONG(Noise(0, 0, k)));
            POINTL row[2] = {{0, y}, {d->mem->cx, y + 1}};
            GpiBitBlt(d->mem->hps, 0, 2, row, ROP_PATCOPY, BBO_OR);
        }
        DosExitCritSec();
        d->frames.store(k);
    }
    DosSemClear(&d->done);
}

TEST(SaveBitmap, CopyTakenWhileAnotherThreadDrawsIsOneWholeFrame) {
    Folder dir;
    MemPs mem(640, 480);
    Drawer drawer{&mem};
    const LONG tid = BeginThread(DrawFrames, nullptr, 0, &drawer);
    ASSERT_NE(tid, -1);
    while (drawer.frames.load() < 2) usleep(100);
    std::set<ULONG> seen;
    for (int i = 0; i < 30; ++i) {
        const std::string file = dir / ("f" + std::to_string(i) + ".png");
        ASSERT_TRUE(GpiSaveBitmap(mem.hbm, file.c_str(), 0, nullptr, nullptr, 0));
        QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull());
        std::set<ULONG> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(colours.size(), 1u) << "save " << i;
        seen.insert(*colours.begin());
    }
    drawer.stop.store(true);
    DosSemWait(&drawer.done, SEM_INDEFINITE_WAIT);
    EXPECT_EQ(DosWaitThread(tid), 0);
    EXPECT_GT(seen.size(), 1u);  // the saves did see the drawing go on
}

// The section is held for the copy only: no write of the file is made
// while the saving thread holds it, so drawing goes on while the picture is
// encoded and written (the writes are watched through write() below).
TEST(SaveBitmap, NoWriteOfTheFileIsMadeInsideTheCriticalSection) {
    Folder dir;
    MemPs big(600, 500);
    for (LONG y = 0; y < big.cy; ++y)
        for (LONG x = 0; x < big.cx; ++x) big.Pel(x, y, Noise(x, y));
    watchedWrites.store(0);
    writesInSection.store(0);
    watchWrites.store(true);
    const BOOL saved = GpiSaveBitmap(big.hbm, (dir / "big.png").c_str(), 0, nullptr, nullptr, 0);
    watchWrites.store(false);
    ASSERT_TRUE(saved);
    EXPECT_GT(watchedWrites.load(), 0);
    EXPECT_EQ(writesInSection.load(), 0);
    EXPECT_EQ(QImage(QString::fromStdString(dir / "big.png")).size(), QSize(600, 500));
}

}  // namespace

// The process's write(), which the saving code's calls reach: counted while
// watched, then made as the system call.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (watchWrites.load()) {
        ++watchedWrites;
        if ((plat::tlCrit & plat::kCritDepthMask) != 0) ++writesInSection;
    }
    return syscall(SYS_write, fd, data, size);
}
