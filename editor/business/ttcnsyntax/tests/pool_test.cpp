// The memory pools of nodes and of parser records: slots are never handed out twice, a block
// goes back to the system as soon as none of its slots is in use whatever other blocks hold, and
// in the sanitizer build a released slot cannot be used unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "NodePool.h"
#include "Pool.h"

using syntaxtree::blockBytes;

namespace {

constexpr std::size_t slotBytes = 88;
using TestPool = syntaxtree::NodePool<slotBytes, 8>;
constexpr std::size_t perBlock = TestPool::slotsPerBlock();

// A slot's bytes tell whose it is.
void stamp(void* slot, std::size_t owner) { std::memset(slot, static_cast<int>(owner % 251), slotBytes); }
bool stamped(const void* slot, std::size_t owner) {
    const auto* bytes = static_cast<const unsigned char*>(slot);
    return std::all_of(bytes, bytes + slotBytes, [&](unsigned char b) { return b == owner % 251; });
}

}  // namespace

TEST(NodePool, SlotsInUseAreNeverHandedOutAgain) {
    TestPool pool(2 * blockBytes);
    std::mt19937 random(7);
    std::vector<std::pair<void*, std::size_t>> live;
    std::size_t serial = 0;
    for (int step = 0; step < 300000; ++step) {
        // Grows to a few blocks, then shrinks again, then grows.
        const bool grow = live.empty() || random() % 100 < (step < 150000 ? 60u : 40u);
        if (grow) {
            void* slot = pool.allocate();
            stamp(slot, ++serial);
            live.emplace_back(slot, serial);
        } else {
            const std::size_t i = random() % live.size();
            ASSERT_TRUE(stamped(live[i].first, live[i].second)) << "a slot in use was overwritten";
            pool.release(live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
    }
    std::set<void*> distinct;
    for (auto& [slot, owner] : live) {
        EXPECT_TRUE(stamped(slot, owner));
        distinct.insert(slot);
        pool.release(slot);
    }
    EXPECT_EQ(distinct.size(), live.size());
    // All empty: the current block and the two kept are left.
    EXPECT_LE(pool.mappedBlocks(), 3u);
}

TEST(NodePool, OneSlotKeptDoesNotPinTheBlocksOfALargeTree) {
    TestPool pool(2 * blockBytes);
    void* kept = pool.allocate();  // a node of another document
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> tree(20 * perBlock);
        for (void*& slot : tree) slot = pool.allocate();
        EXPECT_GE(pool.mappedBlocks(), 20u);
        for (void* slot : tree) pool.release(slot);
        // The block of the kept slot, the current block and the two kept for the next tree.
        EXPECT_LE(pool.mappedBlocks(), 4u) << "round " << round;
    }
    // Released in the opposite order of allocation, blocks empty all the same.
    std::vector<void*> tree(20 * perBlock);
    for (void*& slot : tree) slot = pool.allocate();
    std::reverse(tree.begin(), tree.end());
    for (void* slot : tree) pool.release(slot);
    EXPECT_LE(pool.mappedBlocks(), 4u);
    pool.release(kept);
}

TEST(NodePool, PartlyUsedBlocksAreFilledBeforeNewOnesAreTaken) {
    TestPool pool(0);
    std::vector<void*> slots(4 * perBlock);
    for (void*& slot : slots) slot = pool.allocate();
    const std::size_t mapped = pool.mappedBlocks();
    // Every other slot goes: the blocks stay, half full.
    for (std::size_t i = 0; i < slots.size(); i += 2) pool.release(slots[i]);
    EXPECT_EQ(pool.mappedBlocks(), mapped);
    for (std::size_t i = 0; i < slots.size(); i += 2) slots[i] = pool.allocate();
    EXPECT_EQ(pool.mappedBlocks(), mapped);
    for (void* slot : slots) pool.release(slot);
    EXPECT_LE(pool.mappedBlocks(), 1u);  // the current block only: nothing is kept
}

TEST(RecordPool, RecordsOfEverySizeAreRecycledAndTrimmed) {
    glr::Pool pool;
    std::vector<std::pair<void*, std::size_t>> records;
    for (std::size_t i = 0; i < 100000; ++i) {
        const std::size_t bytes = 8 + i % 9 * 8;
        void* record = pool.allocate(bytes);
        std::memset(record, 0x5a, bytes);
        records.emplace_back(record, bytes);
    }
    std::set<void*> distinct;
    for (auto& [record, bytes] : records) distinct.insert(record);
    EXPECT_EQ(distinct.size(), records.size());
    for (auto& [record, bytes] : records) pool.release(record, bytes);
    // A released record is handed out again before fresh memory is carved.
    void* again = pool.allocate(records.back().second);
    EXPECT_EQ(again, records.back().first);
    pool.release(again, records.back().second);
    pool.trim();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reports a use of memory the pools do not have in use.
TEST(PoolDeathTest, UseOfAReleasedNodeSlotIsReported) {
    TestPool pool;
    void* slot = pool.allocate();
    void* other = pool.allocate();
    pool.release(slot);
    EXPECT_DEATH(std::memset(slot, 0, slotBytes), "use-after-poison");
    EXPECT_DEATH(std::memset(static_cast<char*>(other) + slotBytes, 0, 1), "use-after-poison");  // never handed out
    pool.release(other);
}

TEST(PoolDeathTest, UseOfAReleasedOrTrimmedRecordIsReported) {
    glr::Pool pool;
    auto* record = static_cast<char*>(pool.allocate(24));
    auto* kept = static_cast<char*>(pool.allocate(24));
    pool.release(record, 24);
    EXPECT_DEATH(std::memset(record + 8, 1, 1), "use-after-poison");
    pool.trim();
    EXPECT_DEATH(std::memset(kept, 1, 1), "use-after-poison");
}
#endif
