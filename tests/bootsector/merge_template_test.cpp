// MergeTemplate: the partition's bytes 3-61 over the template, nothing else.
#include <gtest/gtest.h>

#include <string.h>

#include "bootsector/boot_template.h"
#include "dialogue/run_state.h"

namespace {

class MergeTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { memcpy(carried, BootTemplate, sizeof carried); }
    void TearDown() override { memcpy(BootTemplate, carried, sizeof carried); }

    // The sector an install writes, from its definition: the carried
    // template with bytes 3-61 of the partition's sector.
    void Expected(const uint8_t* partition, uint8_t* sector) const
    {
        memcpy(sector, carried, 512);
        memcpy(sector + 3, partition + 3, 59);
    }

    uint8_t carried[512];
};

TEST_F(MergeTemplateTest, CopiesBytes3To61AndKeepsTheRest)
{
    // A partition sector whose every byte differs from the template's.
    uint8_t partition[512];
    for (unsigned i = 0; i < 512; ++i)
        partition[i] = static_cast<uint8_t>(~carried[i]);
    memcpy(BufferA, partition, sizeof partition);
    MergeTemplate();
    for (unsigned i = 0; i < 512; ++i) {
        bool merged = i >= 3 && i <= 61;
        EXPECT_EQ(BootTemplate[i], merged ? partition[i] : carried[i]) << "byte " << i;
    }
    // The sector as read is what the backup keeps.
    EXPECT_EQ(memcmp(BufferA, partition, sizeof partition), 0) << "the partition's sector changed";
}

// A partition that already carries this loader (an install run again) is
// merged like any other: its BPB kept, the rest the carried template.
TEST_F(MergeTemplateTest, MergingAnInstalledSectorAgainGivesTheSameSector)
{
    uint8_t other[512];
    for (unsigned i = 0; i < 512; ++i)
        other[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t installed[512];
    Expected(other, installed);

    memcpy(BufferA, installed, sizeof installed);
    MergeTemplate();
    EXPECT_EQ(memcmp(BootTemplate, installed, sizeof installed), 0);
}

}  // namespace
