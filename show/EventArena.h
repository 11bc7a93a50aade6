#pragma once
// Memory for the events of one log read and their texts, allocated together: a long recording's
// read makes tens of thousands, and allocating and later freeing each on its own was a large part
// of the read. The blocks go when the last event made in them does. Each event's control block
// holds the arena through its allocator.
//
// An arena belongs to one thread at a time, the one that made it until it hands it on: the count
// of holders is a plain integer (making an event copies its allocator a few times, and atomic
// counts were a visible part of it), so every use from another thread is a fault, and it aborts
// the program at once rather than corrupting the count. A reader off the window thread hands each
// arena on together with the events made in it, and touches it no more.
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <thread>
#include <vector>

class EventArena : public std::pmr::memory_resource {
public:
    // Owned by the calling thread; held by nobody yet.
    static EventArena* Make();

    // Inline: an event's making and dropping hold and release its arena several times.
    void Hold() {
        CheckOwner();
        ++holders_;
    }
    void Release() {
        CheckOwner();
        if (--holders_ == 0) delete this;
    }
    void* Allocate(std::size_t bytes, std::size_t alignment);

    // From now on the arena is the other thread's; the calling thread must be its owner, and
    // the hand-over itself must reach the other thread through a lock (a queue) with the
    // events.
    void HandTo(std::thread::id owner);

private:
    using Block = std::unique_ptr<std::byte[]>;
    static constexpr std::size_t kBlockBytes = 1 << 16;

    EventArena() = default;
    ~EventArena() override;

    void CheckOwner() const {
        if (owner_ != std::this_thread::get_id()) [[unlikely]]
            UsedByAnotherThread();
    }
    [[noreturn]] static void UsedByAnotherThread();

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        return Allocate(bytes, alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}  // freed with the arena
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::vector<Block> blocks_;
    std::vector<Block> large_;
    std::size_t used_ = 0;
    std::size_t holders_ = 0;
    std::thread::id owner_ = std::this_thread::get_id();
};

// For std::allocate_shared: every copy holds the arena.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;
    explicit ArenaAllocator(EventArena* arena) : arena_(arena) { arena_->Hold(); }
    ArenaAllocator(const ArenaAllocator& other) : arena_(other.arena_) { arena_->Hold(); }
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena_) {
        arena_->Hold();
    }
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;
    ~ArenaAllocator() { arena_->Release(); }

    EventArena* Arena() const { return arena_; }

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        return static_cast<T*>(arena_->Allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T*, std::size_t) {}  // freed with the arena

    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena_;
    }

private:
    template <typename U>
    friend class ArenaAllocator;
    EventArena* arena_;
};
