/*
 * Checks the processor helpers: a stack that saves and restores floating-point precision, the
 * detection of machine features, and a fast memory clear. The precision tests change the state of
 * the running thread, so each push is paired with a pop.
 */
#include "foundation/os/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(OsCpu, PrecisionStackRestoresWhatWasPushed)
{
    uint16_t original = GetFPUControlWord();
    PushFPUPrecision();
    SetFPUPrecisionSingle();
    // Bits 8 and 9 of the control word select the x87 precision, 00 for single and 10 for double;
    // the other bits must stay as they were.
    EXPECT_EQ(GetFPUControlWord() & 0x0300, 0x0000);
    EXPECT_EQ(GetFPUControlWord() & ~0x0300, original & ~0x0300);
    PushFPUPrecision();
    SetFPUPrecisionDouble();
    EXPECT_EQ(GetFPUControlWord() & 0x0300, 0x0200);
    EXPECT_EQ(GetFPUControlWord() & ~0x0300, original & ~0x0300);  // rounding and masks kept
    PopFPUPrecision();
    EXPECT_EQ(GetFPUControlWord() & 0x0300, 0x0000);
    PopFPUPrecision();
    EXPECT_EQ(GetFPUControlWord(), original);
}

TEST(OsCpu, PrecisionStackAssertsBeyondItsDepth)
{
    // The message is matched in the child's error output, which proves that 32 pushes pass and the
    // 33rd is the one that dies.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 32; ++i)
                PushFPUPrecision();
            std::fprintf(stderr, "32 pushed\n");
            PushFPUPrecision();
        },
        "32 pushed");
    EXPECT_DEATH(PopFPUPrecision(), "");
}

TEST(OsCpu, IdentifiesTheMachine)
{
#if defined(__x86_64__)
    uint32_t edx = DetectCpuFeatures();
    EXPECT_NE(edx & (1u << 26), 0u);  // every x86-64 processor has SSE2
    EXPECT_EQ(g_cpu_features, uint32_t(CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2));
    EXPECT_EQ(std::strlen(GetCpuVendor()), 12u);
    EXPECT_GT(GetCpuMHz(), 0u);
    EXPECT_EQ(GetCpuMHz(), GetCpuMHz());
#endif
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_GT(GetPhysicalMemoryMB(), 0u);
}

TEST(OsCpu, FastMemsetClearsEveryByteItIsGiven)
{
    DetectCpuFeatures();
    for (size_t offset : {0, 3, 8}) {
        for (size_t length : {0, 1, 15, 16, 17, 31, 32, 100, 4099}) {
            // At least 24 bytes of 0xAB remain behind the cleared range, so a write past either
            // end is noticed.
            std::vector<unsigned char> buffer(length + 32, 0xAB);
            FastMemset(buffer.data() + offset, 0, length);
            for (size_t i = 0; i < buffer.size(); ++i) {
                bool inside = i >= offset && i < offset + length;
                ASSERT_EQ(buffer[i], inside ? 0 : 0xAB) << "offset " << offset << " length " << length << " at " << i;
            }
        }
    }
}
