// Allocator for the big arrays of the drawing database (entity lists): blocks of 2 MiB and
// more come straight from the system with transparent huge pages requested, so that
// filling them costs a few hundred page faults instead of tens of thousands.
//
// Filling fresh pages is dear (the system clears each one on first touch), and a server
// reads one drawing after another whose lists grow through the same sizes. A freed block
// is therefore kept for the next list that asks for the same size: the system may take its
// pages back at any time (they are marked free), and as long as it does not, the block is
// filled again without clearing.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

namespace dwgkit {

// The freed large blocks kept for reuse (a few, of a bounded total size).
class LargeBlockCache {
public:
    static LargeBlockCache& Instance() {
        static LargeBlockCache cache;
        return cache;
    }

    // A kept block of exactly this size, or nullptr.
    void* take(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot& s : slots_) {
            if (s.p && s.bytes == bytes) {
                void* p = s.p;
                s = Slot{};
                kept_ -= bytes;
                return p;
            }
        }
        return nullptr;
    }
    // Keeps a freed block; false when there is no room (the caller unmaps it).
    bool keep(void* p, std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes > kMaxKept - kept_) {
            return false;
        }
        for (Slot& s : slots_) {
            if (!s.p) {
                ::madvise(p, bytes, MADV_FREE);
                s = Slot{p, bytes};
                kept_ += bytes;
                return true;
            }
        }
        return false;
    }
    // Gives every kept block back to the system.
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot& s : slots_) {
            if (s.p) {
                ::munmap(s.p, s.bytes);
            }
            s = Slot{};
        }
        kept_ = 0;
    }
    ~LargeBlockCache() { reset(); }

private:
    static constexpr std::size_t kMaxKept = std::size_t(512) << 20;
    struct Slot {
        void* p = nullptr;
        std::size_t bytes = 0;
    };
    std::mutex mutex_;
    Slot slots_[4];
    std::size_t kept_ = 0;
};

template <class T>
struct LargeAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t(2) << 20;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge)
            return std::allocator<T>().allocate(n);
        if (void* kept = LargeBlockCache::Instance().take(bytes))
            return static_cast<T*>(kept);
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) {
            std::allocator<T>().deallocate(p, n);
        } else if (!LargeBlockCache::Instance().keep(p, bytes)) {
            ::munmap(p, bytes);
        }
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace dwgkit
