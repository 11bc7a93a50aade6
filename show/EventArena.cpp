#include "show/EventArena.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Blocks of finished reads kept for the next one, up to 16 MB: memory handed back to the system
// is faulted in again page by page, which cost more than the whole read.
constexpr std::size_t kSpareBlocks = 256;

struct SpareBlocks {
    std::mutex lock;  // arenas of different threads take and give back blocks
    std::vector<std::unique_ptr<std::byte[]>> blocks;
};

// Never destroyed: events held by a static may outlive every other static, and their arena still
// hands its blocks back when they go at exit.
SpareBlocks& Spare() {
    static auto* spare = new SpareBlocks;
    return *spare;
}

}  // namespace

EventArena* EventArena::Make() { return new EventArena; }

EventArena::~EventArena() {
    SpareBlocks& spare = Spare();
    const std::lock_guard guard(spare.lock);
    for (Block& block : blocks_) {
        if (spare.blocks.size() == kSpareBlocks) break;
        spare.blocks.push_back(std::move(block));
    }
}

void EventArena::UsedByAnotherThread() {
    std::fputs("EventArena used by a thread that does not own it\n", stderr);
    std::abort();
}

void EventArena::HandTo(std::thread::id owner) {
    CheckOwner();
    owner_ = owner;
}

void* EventArena::Allocate(std::size_t bytes, std::size_t alignment) {
    CheckOwner();
    // A long text gets a block of its own, and the current block goes on.
    if (bytes > kBlockBytes / 4) {
        large_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
        return large_.back().get();
    }
    std::size_t start = (used_ + alignment - 1) & ~(alignment - 1);
    if (blocks_.empty() || start + bytes > kBlockBytes) {
        Block block;
        {
            SpareBlocks& spare = Spare();
            const std::lock_guard guard(spare.lock);
            if (!spare.blocks.empty()) {
                block = std::move(spare.blocks.back());
                spare.blocks.pop_back();
            }
        }
        if (!block) block = std::make_unique_for_overwrite<std::byte[]>(kBlockBytes);
        blocks_.push_back(std::move(block));
        start = 0;
    }
    used_ = start + bytes;
    return blocks_.back().get() + start;
}
