// The simulated receiver's heap: accounting, bad frees and refused
// allocations.
#include <vector>

#include "fixture.h"

namespace
{

using HostMemory = HostTest;

TEST_F(HostMemory, AccountsBlocksBytesAndPeaks)
{
    void *a = TAP_MemAlloc(100);
    void *b = TAP_MemAlloc(28);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TAP_MemFree(a), 1);
    void *c = TAP_MemAlloc(10);
    sim::MemStats s = sim::mem_stats();
    EXPECT_EQ(s.blocks, 2u);
    EXPECT_EQ(s.bytes, 38u);
    EXPECT_EQ(s.peak_blocks, 2u);
    EXPECT_EQ(s.peak_bytes, 128u);
    EXPECT_EQ(s.allocs, 3u);
    EXPECT_EQ(s.frees, 1u);
    TAP_MemFree(b);
    TAP_MemFree(c);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
    EXPECT_EQ(sim::mem_stats().bytes, 0u);

    sim::reset();
    EXPECT_EQ(sim::mem_stats().peak_bytes, 0u);
}

TEST_F(HostMemory, ZeroSizedBlocksAreRealAndDistinct)
{
    void *a = TAP_MemAlloc(0);
    void *b = TAP_MemAlloc(0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(sim::mem_stats().blocks, 2u);
    EXPECT_EQ(TAP_MemFree(a), 1);
    EXPECT_EQ(TAP_MemFree(b), 1);
}

TEST_F(HostMemory, BlocksLargerThanTheReceiversMemoryAreRefused)
{
    EXPECT_EQ(TAP_MemAlloc(0xFFFFFFF0u), nullptr); // a negative size passed on
    EXPECT_EQ(sim::mem_stats().failed, 1u);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

TEST_F(HostMemory, DoubleAndForeignFreesAreCountedAndLeaveTheHeapAlone)
{
    frees_badly();
    int on_stack = 0;
    void *a = TAP_MemAlloc(16);
    EXPECT_EQ(TAP_MemFree(a), 1);
    void *b = TAP_MemAlloc(16); // may reuse memory; must not be freed below
    EXPECT_EQ(TAP_MemFree(a), 0);
    EXPECT_EQ(TAP_MemFree(&on_stack), 0);
    EXPECT_EQ(TAP_MemFree(static_cast<char *>(b) + 1), 0);
    EXPECT_EQ(TAP_MemFree(nullptr), 0); // like free(NULL): nothing, and not counted
    sim::MemStats s = sim::mem_stats();
    EXPECT_EQ(s.bad_frees, 3u);
    EXPECT_EQ(s.frees, 1u);
    EXPECT_EQ(s.blocks, 1u) << "the live block survives the bad frees";
    EXPECT_EQ(TAP_MemFree(b), 1);

    // A freed block is not handed out again soon, so that a second free of
    // it cannot free a new block by chance.
    void *freed = TAP_MemAlloc(1000);
    TAP_MemFree(freed);
    std::vector<void *> later;
    for (int i = 0; i < 100; i++)
        later.push_back(TAP_MemAlloc(1000));
    for (void *p : later)
        EXPECT_NE(p, freed);
    for (void *p : later)
        TAP_MemFree(p);
}

TEST_F(HostMemory, FreshBlocksAreNotZeroAndOverrunsShowAtFree)
{
    frees_badly();
    uint8_t *a = static_cast<uint8_t *>(TAP_MemAlloc(8));
    uint8_t *b = static_cast<uint8_t *>(TAP_MemAlloc(8));
    EXPECT_NE(a[0] | a[7], 0) << "a module must not count on zeroed memory";
    // A large block comes to the host as the system's zeroed pages; the
    // module sees none of its bytes zero.
    const uint32_t kLarge = 1u << 20;
    uint8_t *large = static_cast<uint8_t *>(TAP_MemAlloc(kLarge));
    ASSERT_NE(large, nullptr);
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < kLarge; i++)
        zeros += large[i] == 0;
    EXPECT_EQ(zeros, 0u);
    TAP_MemFree(large);
    TAP_MemSet(a, 0, 8);
    EXPECT_EQ(a[0] | a[7], 0);
    TAP_MemCpy(b, a, 8);
    EXPECT_EQ(b[3], 0);
    a[8] = 1; // one past the end
    TAP_MemFree(a);
    TAP_MemFree(b);
    EXPECT_EQ(sim::mem_overruns(), 1u);
}

struct FailCase {
    const char *name;
    void (*arm)();
    bool refused[5]; // the next five allocations
};

void PrintTo(const FailCase &c, std::ostream *os)
{
    *os << c.name;
}

class HostMemoryFaults : public HostTest, public ::testing::WithParamInterface<FailCase>
{
};

TEST_P(HostMemoryFaults, RefusesExactlyTheArmedAllocations)
{
    TAP_MemFree(TAP_MemAlloc(4)); // counting starts when armed, not at reset
    GetParam().arm();
    uint32_t refused = 0;
    for (int k = 0; k < 5; k++) {
        void *block = TAP_MemAlloc(4);
        EXPECT_EQ(block == nullptr, GetParam().refused[k]) << "allocation " << k + 1;
        refused += block == nullptr;
        TAP_MemFree(block);
    }
    EXPECT_EQ(sim::mem_stats().failed, refused);
    EXPECT_EQ(sim::mem_stats().blocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Arms, HostMemoryFaults,
    ::testing::Values(
        FailCase{"second", [] { sim::mem_fail_nth(2); }, {0, 1, 0, 0, 0}},
        FailCase{"next", [] { sim::mem_fail_nth(1); }, {1, 0, 0, 0, 0}},
        FailCase{"from_third", [] { sim::mem_fail_from(3); }, {0, 0, 1, 1, 1}},
        FailCase{"both", [] { sim::mem_fail_nth(1), sim::mem_fail_from(4); }, {1, 0, 0, 1, 1}},
        FailCase{"off", [] { sim::mem_fail_from(1), sim::mem_fail_off(); }, {0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<FailCase> &p) { return std::string(p.param.name); });

} // namespace
