// The OpenAL entry-point table and the in-memory WAVE reader.
#include "openal_fixture.h"

#include "sound/openal/openal_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(OpenALTable, LoadsTheSystemLibraryAndRefusesOneWithoutAnEntryPoint)
{
    COpenALTable table;
    ASSERT_EQ(table.Load("libopenal.so.1"), 1);
    EXPECT_TRUE(table.IsLoaded());
    // Opening and closing the default device shows that the loaded pointers really call into the
    // library.
    ALCdevice* device = table.alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(table.alcCloseDevice(device), ALC_TRUE);

    // The stub has every entry point but alSpeedOfSound: refused as a whole, the table emptied.
    EXPECT_EQ(table.Load(OPENAL_STUB_LIBRARY), 0);
    EXPECT_FALSE(table.IsLoaded());
    // After the refusal the call must still be possible and answer null, not jump through a
    // pointer of the library loaded before.
    EXPECT_EQ(table.alcOpenDevice(nullptr), nullptr);
    EXPECT_EQ(table.Load("libno_such_openal.so"), 0);
}

// Entry points of a table that never loaded a library can still be called: they return zero, null
// or false and leave their output arguments alone.
TEST(OpenALTable, AnEmptyTableAnswersZeroAndDoesNothing)
{
    const COpenALTable table;
    EXPECT_EQ(table.alGetError(), 0);
    EXPECT_EQ(table.alGetString(AL_VERSION), nullptr);
    EXPECT_EQ(table.alIsExtensionPresent("EAX2.0"), AL_FALSE);
    EXPECT_EQ(table.alcCreateContext(nullptr, nullptr), nullptr);
    // An arbitrary start value: finding 7 again afterwards shows that nothing was written.
    ALuint source = 7;
    table.alGenSources(1, &source);
    EXPECT_EQ(source, 7u);
    EXPECT_EQ(table.GetProc<LPALGENEFFECTS>("alGenEffects"), nullptr);
}

// A WAVE header (44 bytes) with the given fields, then the data bytes.
std::string Header(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t data_size, const std::string& data)
{
    std::string wav = sound_test::MakeWav({}, int(rate), channels, bits);
    // Bytes 40 to 43 hold the data size. Overwriting them lets a case claim a size that differs
    // from the bytes that follow; the plain copy relies on a little-endian host.
    std::memcpy(&wav[40], &data_size, 4);
    return wav + data;
}

TEST(OpenALTable, TheWaveReaderTakesWholeFramesOfWhatTheMemoryHolds)
{
    struct t_case {
        const char* what;
        std::string bytes;
        int result;
        ALenum format;
        ALsizei size;
    };
    const std::string eight(8, '\x11');
    // The size expected is the smaller of the claimed size and the bytes held, rounded down to
    // whole frames. Seven bytes of 4-byte stereo frames give 4; 100 claimed with 5 held gives 4 in
    // 2-byte frames. The tag replaced at offset 36 is "data", and 43 bytes is one short of a
    // header.
    const t_case cases[] = {
        {"mono 16-bit", Header(1, 16, 22050, 8, eight), 1, AL_FORMAT_MONO16, 8},
        {"mono 8-bit", Header(1, 8, 22050, 8, eight), 1, AL_FORMAT_MONO8, 8},
        {"stereo 8-bit", Header(2, 8, 22050, 8, eight), 1, AL_FORMAT_STEREO8, 8},
        {"stereo 16-bit", Header(2, 16, 22050, 8, eight), 1, AL_FORMAT_STEREO16, 8},
        {"data size beyond the memory", Header(1, 16, 22050, 1000000, eight), 1, AL_FORMAT_MONO16, 8},
        {"a partial frame", Header(2, 16, 22050, 7, eight), 1, AL_FORMAT_STEREO16, 4},
        {"a partial frame at the memory's end", Header(1, 16, 22050, 100, eight.substr(0, 5)), 1,
         AL_FORMAT_MONO16, 4},
        {"24-bit", Header(1, 24, 22050, 6, eight), 0, 0, 0},
        {"six channels", Header(6, 16, 22050, 8, eight), 0, 0, 0},
        {"no data tag", Header(1, 16, 22050, 8, eight).replace(36, 4, "LIST"), 0, 0, 0},
        {"43 bytes", Header(1, 16, 22050, 0, "").substr(0, 43), 0, 0, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        ALenum format = 0;
        void* data = nullptr;
        // Size and loop start with values no accepted case expects, so an output the reader failed
        // to set is noticed.
        ALsizei size = -1;
        ALsizei frequency = 0;
        ALboolean loop = AL_TRUE;
        ASSERT_EQ(COpenALTable::LoadWAVMemory(c.bytes.data(), c.bytes.size(), &format, &data, &size, &frequency, &loop),
                  c.result);
        // A refused file has no outputs to check and no data to unload.
        if (!c.result)
            continue;
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(frequency, 22050);
        EXPECT_EQ(loop, AL_FALSE);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, c.bytes.data() + 44, size_t(size)), 0);
        // Each accepted result is handed back with the values the reader gave.
        EXPECT_EQ(COpenALTable::UnloadWAV(format, data, size, frequency), 1);
    }
}

} // namespace
