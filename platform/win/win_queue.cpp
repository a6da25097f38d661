// Anchor blocks, message queues and the message pump.
//
// Each thread that joins gets an anchor block; a thread that creates a
// message queue gets exactly one. Posting appends to the queue of the
// window's thread under that queue's lock and wakes the thread: the GUI
// thread sleeps in the host's event loop, any other thread on the queue's
// condition variable. The pump takes posted messages first, in order, then
// makes a WM_PAINT for a window of the thread that has an update region,
// and only then sleeps.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/handles.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"
#include "platform/win/win_records.h"

namespace plat {
namespace {

struct Anchor {
    std::thread::id thread;
    bool gui = false;
};

struct Queue {
    HMQ hmq = 0;
    std::thread::id thread;
    bool gui = false;
    std::mutex mutex;
    std::condition_variable nonEmpty;  // waited on by a thread that is not the GUI thread
    std::deque<QMSG> messages;
};

HandleTable<Anchor, HandleKind::Anchor, 256> anchors;
HandleTable<Queue, HandleKind::Queue, 256> queues;

// Guards the decision which thread is the GUI thread.
std::mutex joinMutex;
std::atomic<std::thread::id> guiThread{};

// Guards queueOfThread and the lifetime of the queues in it: a poster
// holds it from the lookup until its message is in the queue.
std::mutex queuesMutex;
std::unordered_map<std::thread::id, Queue*> queueOfThread;

thread_local HAB tlAnchor = 0;
thread_local Queue* tlQueue = nullptr;

bool Take(Queue* q, QMSG* pqmsg) {
    std::lock_guard<std::mutex> g(q->mutex);
    if (q->messages.empty()) return false;
    *pqmsg = q->messages.front();
    q->messages.pop_front();
    return true;
}

// Sleeps until the calling thread may have something to do.
void Wait(Queue* q) {
    if (IsGuiThread()) {
        HostWaitEvents();
    } else if (q) {
        std::unique_lock<std::mutex> lock(q->mutex);
        q->nonEmpty.wait(lock, [q] { return !q->messages.empty(); });
    }
}

}  // namespace

bool IsGuiThread() { return guiThread.load() == std::this_thread::get_id(); }

ULONG MessageTime() {
    static const auto start = std::chrono::steady_clock::now();
    return ULONG(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count());
}

bool PostToThread(std::thread::id thread, const QMSG& qmsg) {
    std::lock_guard<std::mutex> g(queuesMutex);
    auto it = queueOfThread.find(thread);
    if (it == queueOfThread.end()) return false;
    Queue* q = it->second;
    {
        std::lock_guard<std::mutex> gq(q->mutex);
        q->messages.push_back(qmsg);
    }
    if (!q->gui)
        q->nonEmpty.notify_one();
    else if (thread != std::this_thread::get_id())
        HostWake();
    // The GUI thread posting to itself needs no wake: it checks its queue
    // before it sleeps again.
    return true;
}

bool NextMessage(QMSG* pqmsg, bool wait) {
    Queue* q = tlQueue;
    for (;;) {
        if (q && Take(q, pqmsg)) return true;
        if (HWND hwnd = FirstInvalidWindow()) {
            *pqmsg = QMSG{hwnd, WM_PAINT, 0, 0, MessageTime(), {0, 0}};
            return true;
        }
        if (!wait) return false;
        if (!q && !IsGuiThread()) return false;  // nothing could ever arrive
        Wait(q);
    }
}

void RepostQuit(const QMSG& qmsg) {
    Queue* q = tlQueue;
    if (!q) return;
    std::lock_guard<std::mutex> g(q->mutex);
    q->messages.push_front(qmsg);
}

bool RunModalLoop(const bool* done) {
    if (!IsGuiThread() || !done) return false;
    while (!*done) {
        QMSG qmsg;
        // One round at a time, so that a dismissal made by a host event
        // handler (a button click) is seen at once.
        if (!NextMessage(&qmsg, false)) {
            HostWaitEvents();
            continue;
        }
        if (qmsg.msg == WM_QUIT) {
            RepostQuit(qmsg);
            return false;
        }
        WinDispatchMsg(0, &qmsg);
    }
    return true;
}

}  // namespace plat

using namespace plat;

HAB WinQueryAnchorBlock(HWND hwnd) {
    if (hwnd != HWND_DESKTOP && !FindWindow(hwnd)) return 0;
    return tlAnchor && anchors.Get(tlAnchor) ? tlAnchor : 0;
}

HAB WinInitialize(ULONG flOptions) {
    if (tlAnchor && anchors.Get(tlAnchor)) return tlAnchor;
    bool gui;
    {
        std::lock_guard<std::mutex> g(joinMutex);
        std::thread::id current = guiThread.load();
        // Only a thread that joins while there is no GUI thread asks the
        // host: the first one makes the application object, a later one
        // (the render thread) touches nothing of the host's.
        if (current == std::thread::id()) {
            Join join = HostJoin((flOptions & WI_NODISPLAY) != 0);
            if (join == Join::NoDisplay) return 0;
            gui = join == Join::Gui;
        } else {
            gui = current == std::this_thread::get_id();
        }
        if (gui) guiThread.store(std::this_thread::get_id());
    }
    auto* a = new Anchor{std::this_thread::get_id(), gui};
    HAB hab = anchors.Add(a);
    if (!hab) {
        delete a;
        return 0;
    }
    tlAnchor = hab;
    return hab;
}

BOOL WinTerminate(HAB hab) {
    Anchor* a = anchors.Get(hab);
    if (!a || a->thread != std::this_thread::get_id()) return FALSE;
    // What the thread left behind goes with it: its windows, its queue
    // and, for the GUI thread, the host's application object.
    if (a->gui) DestroyThreadWindows();
    if (tlQueue) WinDestroyMsgQueue(tlQueue->hmq);
    if (a->gui) {
        std::lock_guard<std::mutex> g(joinMutex);
        HostLeave();
        guiThread.store(std::thread::id());
    }
    anchors.Remove(hab);
    delete a;
    tlAnchor = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG /*cmsg*/) {
    Anchor* a = anchors.Get(hab);
    if (!a || a->thread != std::this_thread::get_id() || tlQueue) return 0;
    auto* q = new Queue;
    q->thread = a->thread;
    q->gui = a->gui;
    HMQ hmq = queues.Add(q);
    if (!hmq) {
        delete q;
        return 0;
    }
    q->hmq = hmq;
    {
        std::lock_guard<std::mutex> g(queuesMutex);
        queueOfThread[q->thread] = q;
    }
    tlQueue = q;
    return hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Queue* q = queues.Get(hmq);
    if (!q || q->thread != std::this_thread::get_id()) return FALSE;
    {
        std::lock_guard<std::mutex> g(queuesMutex);
        auto it = queueOfThread.find(q->thread);
        if (it != queueOfThread.end() && it->second == q) queueOfThread.erase(it);
    }
    queues.Remove(hmq);
    if (tlQueue == q) tlQueue = nullptr;
    delete q;
    return TRUE;
}

BOOL WinGetMsg(HAB /*hab*/, QMSG* pqmsg, HWND /*hwndFilter*/, ULONG /*msgFirst*/,
               ULONG /*msgLast*/) {
    if (!pqmsg) return FALSE;
    if (!tlQueue || !NextMessage(pqmsg, true)) {
        *pqmsg = QMSG{0, WM_QUIT, 0, 0, MessageTime(), {0, 0}};
        return FALSE;
    }
    return pqmsg->msg != WM_QUIT;
}

MRESULT WinDispatchMsg(HAB /*hab*/, const QMSG* pqmsg) {
    if (!pqmsg || !pqmsg->hwnd) return 0;
    return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    QMSG qmsg{hwnd, msg, mp1, mp2, MessageTime(), {0, 0}};
    // No window: the calling thread's own queue.
    if (!hwnd) return PostToThread(std::this_thread::get_id(), qmsg);
    std::thread::id thread;
    {
        std::lock_guard<std::mutex> g(WindowLock());
        Window* w = FindWindow(hwnd);
        if (!w) return FALSE;
        thread = w->thread;
    }
    return PostToThread(thread, qmsg);
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = FindWindow(hwnd);
    // A procedure runs only on its window's thread.
    if (!w || w->thread != std::this_thread::get_id()) return 0;
    PFNWP proc = w->proc;
    return proc ? proc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
