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

    // A partition sector whose every byte differs from the template's.
    void FillBufferA()
    {
        for (unsigned i = 0; i < 512; ++i)
            BufferA[i] = static_cast<uint8_t>(~carried[i]);
    }

    uint8_t carried[512];
};

TEST_F(MergeTemplateTest, CopiesBytes3To61AndKeepsTheRest)
{
    FillBufferA();
    MergeTemplate();
    for (unsigned i = 0; i < 512; ++i) {
        bool merged = i >= 3 && i <= 61;
        EXPECT_EQ(BootTemplate[i], merged ? BufferA[i] : carried[i]) << "byte " << i;
    }
}

TEST_F(MergeTemplateTest, MergingAnInstalledSectorAgainGivesTheSameSector)
{
    FillBufferA();
    MergeTemplate();
    uint8_t installed[512];
    memcpy(installed, BootTemplate, sizeof installed);

    memcpy(BufferA, installed, sizeof installed);   // the next run reads it back
    memcpy(BootTemplate, carried, sizeof carried);  // and starts from the carried image
    MergeTemplate();
    EXPECT_EQ(memcmp(BootTemplate, installed, sizeof installed), 0);
}

}  // namespace
