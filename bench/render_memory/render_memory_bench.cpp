// The memory and the time of `korvidax --render` for large pictures, this
// build's binary against a reference binary (the program as it was before,
// built by build_reference.sh), in the same run: the peak resident memory
// of each (getrusage of the child: ru_maxrss) in bytes per pel, the time of
// the pass and of the encode, the processors the encode kept busy, and the
// ratios. The files both write are compared byte for byte.
//
// The encode is timed from the outside, on the picture's folder: the save
// writes a hidden file there (after its copy, when it makes one), writes
// the last of the picture into it, syncs it to the disk and renames it to
// its name. The encode is from the file's making to its last write, the
// sync from there to the renaming; the processor time the process has used
// (/proc/PID/stat) is read at the making and at the renaming (the sync
// takes next to none).
//
//   render_memory_bench [--reference PATH] [--size WxH ...] [--view default|seahorse ...]
//                       [--rounds N] [--keep DIR]
// The reference comes from --reference or KORVIDAX_REFERENCE; without
// one, only this build's binary is measured.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct View {
    const char* name;
    std::vector<std::string> args;
};

const View kViews[] = {
    {"default", {}},
    {"seahorse", {"--view", "-0.7453", "-0.7433", "0.1127", "0.1142", "--iterations", "3000"}},
};

struct Size {
    int cx, cy;
};

struct Run {
    bool ok = false;
    double bytesPerPel = 0;
    double passSeconds = 0;    // from the start to the save's hidden file
    double encodeSeconds = 0;  // from the hidden file to its last write
    double syncSeconds = 0;    // from the last write to the renaming
    double encodeCores = 0;    // processor time over wall time while encoding
    double totalSeconds = 0;
};

// The processor time (user and system, all threads) the process has used.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    // Fields after the command's closing parenthesis: state is field 3;
    // utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = paren + 2;
    while (at < text.size() && fields.size() < 13) {
        const std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        at = space == std::string::npos ? text.size() : space + 1;
    }
    if (fields.size() < 13) return 0;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

Run RenderOnce(const std::string& binary, const View& view, Size size, const std::string& file) {
    Run run;
    const std::string folder = file.substr(0, file.rfind('/'));
    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0 || inotify_add_watch(notify, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_FROM) < 0) {
        std::perror("inotify");
        return run;
    }
    std::vector<std::string> args = {binary, "--render", file, "--size",
                                     std::to_string(size.cx) + "x" + std::to_string(size.cy)};
    args.insert(args.end(), view.args.begin(), view.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    struct Mark {
        Clock::time_point at;
        double cpu;
    };
    std::map<std::string, Mark> made;  // the hidden files, when they appeared
    std::map<std::string, Clock::time_point> written;  // and when each was last written
    Mark encodeStart{}, encodeEnd{};
    Clock::time_point lastWrite{};
    bool fEncoded = false;
    int status = 0;
    rusage usage = {};
    for (;;) {
        pollfd p = {notify, POLLIN, 0};
        poll(&p, 1, 20);
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(notify, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                const std::string name = e->len > 0 ? e->name : "";
                if (name.rfind(".korvidax-", 0) == 0) {
                    if ((e->mask & IN_MODIFY) != 0) written[name] = Clock::now();
                    if ((e->mask & IN_CREATE) != 0) made[name] = {Clock::now(), CpuSeconds(pid)};
                    if ((e->mask & IN_MOVED_FROM) != 0 && made.count(name) != 0) {
                        encodeStart = made[name];
                        encodeEnd = {Clock::now(), CpuSeconds(pid)};
                        lastWrite = written.count(name) != 0 ? written[name] : encodeEnd.at;
                        fEncoded = true;
                    }
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
    }
    close(notify);
    run.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fEncoded) {
        std::fprintf(stderr, "%s failed (status %d)\n", binary.c_str(), status);
        return run;
    }
    const double pels = double(size.cx) * double(size.cy);
    run.ok = true;
    run.bytesPerPel = double(usage.ru_maxrss) * 1024.0 / pels;
    run.passSeconds = std::chrono::duration<double>(encodeStart.at - start).count();
    run.encodeSeconds = std::chrono::duration<double>(lastWrite - encodeStart.at).count();
    run.syncSeconds = std::chrono::duration<double>(encodeEnd.at - lastWrite).count();
    run.encodeCores = run.encodeSeconds > 0 ? (encodeEnd.cpu - encodeStart.cpu) / run.encodeSeconds : 0;
    return run;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (std::memcmp(ba.data(), bb.data(), std::size_t(fa.gcount())) != 0) return false;
        if (fa.gcount() == 0) return true;
    }
}

// Each figure's median over the runs.
Run MedianRun(std::vector<Run> runs) {
    auto median = [&](double Run::*field) {
        std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return a.*field < b.*field; });
        return runs[runs.size() / 2].*field;
    };
    Run m;
    m.ok = true;
    m.bytesPerPel = median(&Run::bytesPerPel);
    m.passSeconds = median(&Run::passSeconds);
    m.encodeSeconds = median(&Run::encodeSeconds);
    m.syncSeconds = median(&Run::syncSeconds);
    m.encodeCores = median(&Run::encodeCores);
    m.totalSeconds = median(&Run::totalSeconds);
    return m;
}

void PrintRun(const char* who, const Run& r) {
    std::printf("  %-9s %6.2f B/pel  pass %7.2f s  encode %6.2f s on %4.1f cores  sync %5.2f s  total %7.2f s\n",
                who, r.bytesPerPel, r.passSeconds, r.encodeSeconds, r.encodeCores, r.syncSeconds, r.totalSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::string reference = std::getenv("KORVIDAX_REFERENCE") ? std::getenv("KORVIDAX_REFERENCE") : "";
    std::vector<Size> sizes;
    std::vector<const View*> views;
    std::string keep;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--reference" && next) {
            reference = argv[++i];
        } else if (a == "--size" && next) {
            Size s{};
            if (std::sscanf(argv[++i], "%dx%d", &s.cx, &s.cy) != 2) return 2;
            sizes.push_back(s);
        } else if (a == "--view" && next) {
            const std::string name = argv[++i];
            for (const View& v : kViews)
                if (name == v.name) views.push_back(&v);
        } else if (a == "--rounds" && next) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--keep" && next) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--reference PATH] [--size WxH ...] [--view default|seahorse ...] "
                         "[--rounds N] [--keep DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty()) sizes.push_back({16384, 16384});
    if (views.empty()) views.push_back(&kViews[0]);
    if (reference.empty())
        std::printf("no reference binary (--reference or KORVIDAX_REFERENCE; build_reference.sh makes one): "
                    "this build alone\n");

    char pattern[] = "/tmp/korvidax-memory-XXXXXX";
    const std::string folder = keep.empty() ? mkdtemp(pattern) : keep;
    int failures = 0;
    for (const View* v : views) {
        for (Size size : sizes) {
            std::vector<Run> ourRuns, theirRuns;
            for (int round = 0; round < rounds; ++round) {
                std::printf("%s %dx%d (%.0f Mpel), round %d:\n", v->name, size.cx, size.cy,
                            double(size.cx) * size.cy / 1e6, round + 1);
                const std::string ours = folder + "/ours.png", theirs = folder + "/reference.png";
                const Run now = RenderOnce(KORVIDAX_BINARY, *v, size, ours);
                failures += !now.ok;
                if (now.ok) PrintRun("this", now);
                if (now.ok) ourRuns.push_back(now);
                if (reference.empty()) {
                    std::remove(ours.c_str());
                    continue;
                }
                const Run before = RenderOnce(reference, *v, size, theirs);
                failures += !before.ok;
                if (before.ok) PrintRun("reference", before);
                if (before.ok) theirRuns.push_back(before);
                if (now.ok && before.ok) {
                    const bool same = SameFile(ours, theirs);
                    failures += !same;
                    std::printf("  ratio (reference / this): memory %.2f, pass %.2f, encode %.2f; files %s\n",
                                before.bytesPerPel / now.bytesPerPel, before.passSeconds / now.passSeconds,
                                before.encodeSeconds / now.encodeSeconds, same ? "identical" : "DIFFER");
                }
                std::fflush(stdout);
                std::remove(ours.c_str());
                std::remove(theirs.c_str());
            }
            if (rounds > 1 && !ourRuns.empty()) {
                const Run a = MedianRun(ourRuns);
                std::printf("%s %dx%d, medians of %d rounds:\n", v->name, size.cx, size.cy, rounds);
                PrintRun("this", a);
                if (!theirRuns.empty()) {
                    const Run b = MedianRun(theirRuns);
                    PrintRun("reference", b);
                    std::printf("  ratio (reference / this): memory %.2f, pass %.2f, encode %.2f\n",
                                b.bytesPerPel / a.bytesPerPel, b.passSeconds / a.passSeconds,
                                b.encodeSeconds / a.encodeSeconds);
                }
            }
        }
    }
    if (keep.empty()) rmdir(folder.c_str());
    return failures == 0 ? 0 : 1;
}
