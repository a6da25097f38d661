// Handle tables: a handle is a 32-bit id made of a kind tag (bits 28-31), a
// generation (bits 12-27) and a slot index (bits 0-11). A lookup checks all
// three, so a stale handle, a handle of another kind or a made-up number
// finds nothing. Lookups take no lock and allocate nothing: the render
// thread resolves its presentation space once per pel.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace plat {

enum class HandleKind : std::uint32_t {
    Anchor = 1,
    Queue = 2,
    Window = 3,
    PresSpace = 4,
    DevContext = 5,
    Bitmap = 6,
};

// A handle as the public interface has it (LHANDLE); this header is
// included by platform.h itself, so it does not include it.
using Handle = std::uint32_t;

// The lock of a table's changes: a flag that a waiter sleeps on (futex),
// held only for a scan of the slots. The per-pel calls reach the tables
// from the public header, which therefore includes no <mutex>.
class TableLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) held_.wait(true, std::memory_order_relaxed);
    }
    void unlock() {
        held_.clear(std::memory_order_release);
        held_.notify_one();
    }

private:
    std::atomic_flag held_;  // clear
};

class TableHold {
public:
    explicit TableHold(TableLock& lock) : lock_(lock) { lock_.lock(); }
    ~TableHold() { lock_.unlock(); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

private:
    TableLock& lock_;
};

template <class T, HandleKind Kind, unsigned N = 4096>
class HandleTable {
    static_assert(N <= 4096);

public:
    // Stores obj (not owned, not null) and returns its new handle, or 0 if
    // the table is full.
    Handle Add(T* obj) {
        if (obj == nullptr) return 0;
        TableHold g(lock_);
        for (unsigned i = 1; i < N; ++i) {  // slot 0 is never used: no handle is small
            Slot& s = slots_[i];
            if (s.handle.load(std::memory_order_relaxed) == 0) {
                std::uint32_t gen = (s.generation.load(std::memory_order_relaxed) + 1) & 0xFFFF;
                if (gen == 0) gen = 1;
                const std::uint32_t h = (std::uint32_t(Kind) << 28) | (gen << 12) | i;
                s.generation.store(gen, std::memory_order_relaxed);
                s.object.store(obj, std::memory_order_relaxed);
                s.handle.store(h, std::memory_order_release);
                ++live_;
                return h;
            }
        }
        return 0;
    }

    // The object of a live handle of this kind, or nullptr.
    // One compare checks kind, generation and slot at once: a live slot
    // holds its whole handle, a free one 0, the unused slot 0 a value no
    // handle of slot 0 has.
    // A slot whose handle matches holds its object, never null (Remove
    // clears only the handle), so the caller's null test folds into this
    // compare.
    T* Get(Handle h) const {
        unsigned i = h & 0xFFF;
        if constexpr (N < 4096) {
            if (i >= N) return nullptr;
        }
        const Slot& s = slots_[i];
        if (s.handle.load(std::memory_order_acquire) != h) [[unlikely]]
            return nullptr;
        T* p = s.object.load(std::memory_order_relaxed);
        if (p == nullptr) __builtin_unreachable();
        return p;
    }

    // Forgets the handle; returns its object (for the caller to delete), or nullptr.
    T* Remove(Handle h) {
        TableHold g(lock_);
        T* p = Get(h);
        if (p != nullptr) {
            slots_[h & 0xFFF].handle.store(0, std::memory_order_release);
            --live_;
        }
        return p;
    }

    int Live() const {
        TableHold g(lock_);
        return live_;
    }

    // Calls fn(handle, object) for every live entry (under the table's lock).
    template <class Fn>
    void ForEach(Fn fn) const {
        TableHold g(lock_);
        for (unsigned i = 1; i < N; ++i) {
            const std::uint32_t h = slots_[i].handle.load(std::memory_order_acquire);
            if (h != 0) fn(h, slots_[i].object.load(std::memory_order_relaxed));
        }
    }

private:
    struct Slot {
        std::atomic<std::uint32_t> handle{0};  // the live handle of this slot, or 0
        std::atomic<std::uint32_t> generation{0};
        std::atomic<T*> object{nullptr};  // set while live; stale once removed
    };
    static_assert(std::uint32_t(Kind) != 0, "a handle of kind 0 could equal a free slot's 0");
    // Slot 0 holds 1, which no handle whose slot bits are 0 (0 among them)
    // can equal.
    std::array<Slot, N> slots_{{Slot{{1u}, {0u}, {nullptr}}}};
    mutable TableLock lock_;
    int live_ = 0;
};

}  // namespace plat
