// The default charge of the engine allocator, against a stand-in for the
// ledger: who pays for a block, and that every byte comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"

namespace {

// Two payers with their balances; payer 2 may hold at most kRoom bytes.
constexpr uint64_t kRoom = 4096;
std::atomic<uint64_t> g_held[3];

class MemCharge : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& held : g_held) held = 0;
        MemChargeHooks hooks;
        hooks.take = [](uint64_t payer, uint64_t bytes) {
            if (payer == 2 && g_held[2] + bytes > kRoom) return false;
            g_held[payer] += bytes;
            return true;
        };
        hooks.give = [](uint64_t payer, uint64_t bytes) { g_held[payer] -= bytes; };
        Mem_SetChargeHooks(hooks);
    }
    void TearDown() override {
        Mem_SetChargeHooks(MemChargeHooks{});
        EXPECT_EQ(g_held[1].load(), 0u) << "a charge was not given back";
        EXPECT_EQ(g_held[2].load(), 0u) << "a charge was not given back";
    }
};

// A thread's payer pays for what it allocates, as the block's size and
// header, and has it back when the block is freed, on any thread; a block
// keeps its payer as it grows and shrinks, whoever resizes it.
TEST_F(MemCharge, ABlockIsChargedToItsThreadsPayerAndGivenBackWhereverItIsFreed) {
    EXPECT_EQ(Mem_Payer(), kMemNoPayer);
    void* nobodys = Mem_Alloc(100);
    const uint64_t outer = Mem_SwapPayer(1);
    void* block = Mem_Alloc(100);
    void* zeroed = Mem_Calloc(10, 10);
    void* empty = Mem_Alloc(0);
    EXPECT_EQ(g_held[1].load(), 2 * Mem_ChargedBytes(100) + Mem_ChargedBytes(4));
    Mem_Free(empty);
    EXPECT_EQ(g_held[1].load(), 2 * Mem_ChargedBytes(100));
    // Grown by another payer's thread: still payer 1's.
    Mem_SwapPayer(2);
    block = Mem_Realloc(block, 1000);
    ASSERT_NE(block, nullptr);
    nobodys = Mem_Realloc(nobodys, 1000);
    ASSERT_NE(nobodys, nullptr);
    EXPECT_EQ(g_held[1].load(), Mem_ChargedBytes(1000) + Mem_ChargedBytes(100));
    EXPECT_EQ(g_held[2].load(), 0u);
    block = Mem_Realloc(block, 10);
    EXPECT_EQ(g_held[1].load(), Mem_ChargedBytes(10) + Mem_ChargedBytes(100));
    EXPECT_EQ(Mem_SwapPayer(outer), 2u);
    // Freed on a thread with no payer.
    std::thread([&] {
        EXPECT_EQ(Mem_Payer(), kMemNoPayer);
        Mem_Free(block);
        Mem_Free(zeroed);
    }).join();
    EXPECT_EQ(g_held[1].load(), 0u);
    Mem_Free(nobodys);
}

// The payer is the thread's own: another thread allocating meanwhile
// charges nobody.
TEST_F(MemCharge, ThePayerIsTheThreadsOwn) {
    const uint64_t outer = Mem_SwapPayer(1);
    void* theirs = nullptr;
    std::thread([&] { theirs = Mem_Alloc(64); }).join();
    EXPECT_EQ(g_held[1].load(), 0u);
    Mem_SwapPayer(outer);
    Mem_Free(theirs);
}

// The call sites that charge nobody say so: the Uncharged flavour and a
// MemNoCharge scope; a block made for a given payer is that payer's.
TEST_F(MemCharge, AnUnchargedSiteChargesNobody) {
    const uint64_t outer = Mem_SwapPayer(1);
    void* a = Mem_AllocUncharged(100);
    void* b = Mem_CallocUncharged(10, 10);
    void* c = Mem_ReallocUncharged(nullptr, 100);
    void* d = nullptr;
    {
        MemNoCharge own;
        EXPECT_EQ(Mem_Payer(), kMemNoPayer);
        d = Mem_Alloc(100);
    }
    EXPECT_EQ(Mem_Payer(), 1u);
    EXPECT_EQ(g_held[1].load(), 0u);
    void* e = Mem_CallocFor(2, 1, 100);
    EXPECT_EQ(g_held[1].load(), 0u);
    EXPECT_EQ(g_held[2].load(), Mem_ChargedBytes(100));
    Mem_SwapPayer(outer);
    for (void* block : {a, b, c, d, e}) Mem_Free(block);
}

// A charge that does not fit fails the allocation as exhaustion would, and
// a growth that does not fit leaves the block as it was.
TEST_F(MemCharge, AChargeThatDoesNotFitFailsTheAllocation) {
    const uint64_t outer = Mem_SwapPayer(2);
    EXPECT_EQ(Mem_Alloc(kRoom), nullptr);
    EXPECT_EQ(Mem_Calloc(kRoom, 1), nullptr);
    auto* block = static_cast<char*>(Mem_Alloc(16));
    ASSERT_NE(block, nullptr);
    block[0] = 'k';
    EXPECT_EQ(Mem_Realloc(block, kRoom), nullptr);
    EXPECT_EQ(block[0], 'k');
    EXPECT_EQ(g_held[2].load(), Mem_ChargedBytes(16));
    Mem_SwapPayer(outer);
    Mem_Free(block);
}

// A table keeps the payer it was made under for its buckets, whoever makes
// it grow; its entries are charged to whoever inserts them.
TEST_F(MemCharge, ATableGrowsForItsMaker) {
    CHashTable* table = nullptr;
    {
        MemNoCharge own;
        table = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    }
    const uint64_t outer = Mem_SwapPayer(1);
    for (intptr_t i = 1; i <= 64; ++i) table->SetAt(reinterpret_cast<void*>(i), nullptr);
    const uint64_t entries = g_held[1].load();
    EXPECT_GT(entries, 0u);
    // Only entries: 64 of them, each a block of the same size.
    EXPECT_EQ(entries % 64, 0u);
    table->RemoveAll();
    EXPECT_EQ(g_held[1].load(), 0u);
    Mem_SwapPayer(outer);
    delete table;
}

}  // namespace
