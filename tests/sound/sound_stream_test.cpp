// The sound streams over a read-only memory file system mounted in the core's
// file system: WAVE files made by hand, Ogg Vorbis files made with
// libvorbisenc. Formats, refusals with their messages, chunked reading,
// rewinding, DecodeAll, and OpenStream's choice of path and factory.
#include "sound_fixture.h"

#include "demo-gen/sound_files.h"
#include "foundation/io/byte_order.h"
#include "support/memory_file_system.h"

#include <gmock/gmock.h>
#include <ogg/ogg.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>

namespace sound_test {
namespace {

using testing::HasSubstr;

// A RIFF WAVE file in the engine's layout: 44-byte header, then the data.
std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data)
{
    std::string w(44, '\0');
    auto* b = reinterpret_cast<uint8_t*>(w.data());
    std::memcpy(b, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes, so it is the other 36 header bytes plus the
    // data: 64 data bytes give 100.
    StoreU32(b + 4, uint32_t(36 + data.size()));
    std::memcpy(b + 8, "WAVEfmt ", 8);
    StoreU32(b + 16, 16);
    StoreU16(b + 20, 1);
    StoreU16(b + 22, channels);
    StoreU32(b + 24, rate);
    // Bytes per second and, below, bytes per frame have to agree with the fields before them:
    // 22050 Hz 16-bit mono gives 44100 and 2.
    StoreU32(b + 28, rate * channels * bits / 8);
    StoreU16(b + 32, uint16_t(channels * bits / 8));
    StoreU16(b + 34, bits);
    std::memcpy(b + 36, "data", 4);
    StoreU32(b + 40, uint32_t(data.size()));
    return w + data;
}

// Bytes that differ from one position to the next.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    // i * 7 alone would repeat every 256 bytes; the slowly growing i / 251 breaks that. Byte 0 is
    // 0 and byte 256 is 1792 + 1, stored as 1, so data shifted by a 256-byte block still compares
    // unequal.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// A tone of the frames per channel, encoded as one logical Vorbis stream.
std::string Ogg(int channels, int rate, size_t frames, uint32_t serial = 7)
{
    // The samples are interleaved: index i belongs to frame i / channels and channel i % channels.
    // Each channel has its own pitch, so swapped channels would differ. In stereo, i = 5 is frame
    // 2 of channel 1: 0.3 * sin(2 * 0.05 * 2).
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(float(i / size_t(channels)) * 0.05f * float(1 + i % size_t(channels)));
    std::vector<uint8_t> out;
    EXPECT_TRUE(EncodeVorbis(samples, channels, rate, serial, &out));
    return std::string(out.begin(), out.end());
}

// The Ogg bytes with the granule position of the last page replaced (and its checksum set
// again): a file that claims another length.
std::string WithLastGranule(std::string ogg, int64_t granule)
{
    // Walks from page to page and keeps the start of the last one. An Ogg page has a 27-byte
    // header whose last byte counts the segments, then one length byte per segment, then the body.
    // With segments of 255 and 10 bytes the next page starts 27 + 2 + 265 = 294 bytes further on.
    // The input must consist of whole pages, at least one.
    size_t page = 0;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        page = at;
        const auto* b = reinterpret_cast<const uint8_t*>(ogg.data() + at);
        size_t body = 0;
        for (int i = 0; i < b[26]; ++i)
            body += b[27 + i];
        at += 27 + b[26] + body;
    }
    auto* b = reinterpret_cast<uint8_t*>(ogg.data() + page);
    StoreU64(b + 6, uint64_t(granule));
    // The checksum covers header and body, and libogg skips a page whose checksum does not match,
    // so without this step the new length would be lost. As this is the last page, its body is all
    // that remains.
    ogg_page og{b, 27 + b[26], b + 27 + b[26], long(ogg.size() - page - 27 - b[26])};
    ogg_page_checksum_set(&og);
    return ogg;
}

// Every byte the stream delivers in chunks of the size, checking each result.
std::string ReadAll(CSndStreamBase& stream, uint32_t chunk, std::vector<uint32_t>* sizes = nullptr)
{
    std::string all;
    std::vector<char> buffer(chunk);
    for (;;) {
        // Starts at a value other than 0, because a successful call that delivers 0 bytes is the
        // sign for the end; a count left unset must not pass for it.
        uint32_t got = 12345;
        EXPECT_EQ(stream.GetData(buffer.data(), chunk, &got), 1);
        if (sizes)
            sizes->push_back(got);
        if (got == 0)
            return all;
        all.append(buffer.data(), got);
    }
}

// Gives each test a core with a memory file system and a silent sound system. Tests store files
// with Put, then either make a stream directly with Open or go through m_sound's OpenStream. Both
// pointers are borrowed, so they hold only while the core and the sound system live.
class StreamTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        m_files = Core().m_files;
        m_sound = &MakeSound<CNULLSoundSystem>();
    }
    // Puts the bytes under DATA\SOUNDS\<name>.
    void Put(const std::string& name, const std::string& bytes) { m_files->SetFile("DATA\\SOUNDS\\" + name, bytes); }
    // Returns the stream even when Open has failed as expected, so that callers can check what a
    // refused stream answers.
    template <typename TStream>
    std::unique_ptr<TStream> Open(const std::string& name, int expected = 1)
    {
        auto stream = std::make_unique<TStream>(&Core());
        EXPECT_EQ(stream->Open(("DATA\\SOUNDS\\" + name).c_str()), expected) << name;
        return stream;
    }

    CMemoryFileSystem* m_files = nullptr;  // the core's
    CSoundSystem* m_sound = nullptr;
};

TEST_F(StreamTest, WavesOfEachFormatDeliverTheirData)
{
    const struct {
        uint16_t channels, bits;
        int32_t format, frame;
    } cases[] = {{1, 8, 0, 1}, {1, 16, 1, 2}, {2, 8, 2, 2}, {2, 16, 3, 4}};
    const std::string data = Pattern(11025 * 4);
    for (const auto& c : cases) {
        Put("a.wav", Wav(c.channels, 11025, c.bits, data));
        auto wav = Open<CSndStreamWav>("a.wav");
        EXPECT_EQ(wav->GetFormat(), c.format);
        EXPECT_EQ(wav->GetSampleSize(), c.frame);
        EXPECT_EQ(wav->GetFrequency(), 11025);
        // The data is 44100 bytes at 11025 * frame bytes a second, so it lasts 4 / frame seconds:
        // 4 s as 8-bit mono, 1 s as 16-bit stereo.
        EXPECT_FLOAT_EQ(wav->GetDuration(), 4.0f / float(c.frame));
        EXPECT_EQ(ReadAll(*wav, 4096), data);
        EXPECT_EQ(wav->Close(), 1);
        uint32_t got = 1;
        EXPECT_EQ(wav->GetData(nullptr, 0, &got), 0) << "nothing open";
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(wav->GetFormat(), CSndStreamBase::FORMAT_NONE);
        EXPECT_EQ(wav->GetSampleSize(), -1);
        EXPECT_EQ(wav->GetFrequency(), 0);
        EXPECT_EQ(wav->GetDuration(), 0.0f);
    }
}

TEST_F(StreamTest, WavesOutsideTheOneLayoutAreRefusedAsInvalid)
{
    const std::string good = Wav(1, 22050, 16, Pattern(64));
    auto patched = [&](size_t at, const char* bytes, size_t count) {
        std::string w = good;
        w.replace(at, count, bytes, count);
        return w;
    };
    // Puts a 12-byte chunk between format and data: name, length 4 in little-endian order, four
    // bytes. The data chunk then starts at byte 48 instead of 36, which RIFF allows but the fixed
    // layout does not.
    std::string extra_chunk = good.substr(0, 36) + "LIST" + std::string("\4\0\0\0abcd", 8) + good.substr(36);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"extra chunk", extra_chunk},
        {"24-bit", patched(34, "\x18\0", 2)},
        {"6 channels", patched(22, "\6\0", 2)},
        {"no channels", patched(22, "\0\0", 2)},
        {"rate 0", patched(24, "\0\0\0\0", 4)},
        {"not RIFF", patched(0, "RIFX", 4)},
        {"not WAVE", patched(8, "AVI ", 4)},
        {"short", good.substr(0, 43)},
    };
    for (const auto& c : cases) {
        Put("bad.wav", c.bytes);
        auto wav = Open<CSndStreamWav>("bad.wav", 0);
        EXPECT_EQ(TakeErrors(), "CSndStreamWav: \"DATA\\SOUNDS\\bad.wav\" - invalid wave data\n") << c.what;
        EXPECT_EQ(wav->GetFormat(), CSndStreamBase::FORMAT_NONE) << c.what;
        uint32_t got = 1;
        char byte = 0;
        EXPECT_EQ(wav->GetData(&byte, 1, &got), 0) << c.what;
        EXPECT_EQ(wav->Rewind(), 0) << c.what;
    }
    // Open returns 0 here as well, but silently; a caller that wants the missing file reported has
    // to do it itself, as OpenStream does.
    Open<CSndStreamWav>("missing.wav", 0);
    EXPECT_EQ(TakeErrors(), "") << "a missing file is no message";
}

TEST_F(StreamTest, AWaveWithoutByteRateHasNoDuration)
{
    std::string w = Wav(1, 22050, 16, Pattern(4410));
    // Offset 28 is the byte rate, from which the duration is worked out. A zero there gives
    // duration 0 and the file stays playable, while a zero sample rate at offset 24 makes it
    // invalid.
    StoreU32(reinterpret_cast<uint8_t*>(w.data()) + 28, 0);
    Put("a.wav", w);
    auto wav = Open<CSndStreamWav>("a.wav");
    EXPECT_EQ(wav->GetDuration(), 0.0f);
    EXPECT_EQ(wav->GetFrequency(), 22050);
}

TEST_F(StreamTest, WaveDataComesInWholeSampleFramesOnly)
{
    // 16-bit stereo: 4 bytes a frame; the data ends with 3 bytes of a partial frame.
    const std::string data = Pattern(4096 + 3);
    Put("a.wav", Wav(2, 22050, 16, data));
    auto wav = Open<CSndStreamWav>("a.wav");
    std::vector<char> buffer(8192);
    uint32_t got = 0;
    // A request too small for one frame succeeds with 0 bytes, just as the end of the data does,
    // so a reader asking for less than a frame would take the stream for finished.
    EXPECT_EQ(wav->GetData(buffer.data(), 3, &got), 1);
    EXPECT_EQ(got, 0u) << "less than a frame asked";
    EXPECT_EQ(wav->GetData(buffer.data(), 1001, &got), 1);
    EXPECT_EQ(got, 1000u);
    std::vector<uint32_t> sizes;
    const std::string rest = ReadAll(*wav, 1001, &sizes);
    // Of the 4096 bytes in whole frames 3096 are left: three reads of 1000, one of 96, then the
    // end.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1000, 1000, 1000, 96, 0}));
    EXPECT_EQ(rest, data.substr(1000, 3096)) << "the partial frame at the end is dropped";
}

TEST_F(StreamTest, AWaveOnAReadOnlyFileSystemOpens)
{
    Put("a.wav", Wav(1, 22050, 16, Pattern(100)));
    auto wav = Open<CSndStreamWav>("a.wav");
    EXPECT_EQ(wav->GetFormat(), CSndStreamBase::FORMAT_MONO16);
}

TEST_F(StreamTest, OggStreamsTellTheirFormatRateAndLength)
{
    const struct {
        int channels, rate;
        int32_t format;
    } cases[] = {{1, 22050, 1}, {2, 44100, 3}, {3, 44100, 4}};
    for (const auto& c : cases) {
        Put("a.ogg", Ogg(c.channels, c.rate, size_t(c.rate / 2)));
        TakeLines();
        auto ogg = Open<CSndStreamOgg>("a.ogg");
        EXPECT_EQ(ogg->GetFormat(), c.format) << c.channels;
        EXPECT_EQ(ogg->GetFrequency(), c.rate);
        EXPECT_FLOAT_EQ(ogg->GetDuration(), 0.5f);
        EXPECT_EQ(ogg->GetPcmBytes(), int64_t(c.rate / 2) * c.channels * 2);
        EXPECT_EQ(TakeLines(kColourLog), "\"DATA\\SOUNDS\\a.ogg\" length = 0::0.500\n");
    }
}

TEST_F(StreamTest, AnOggOfThreeMinutesLogsMinutesAndSeconds)
{
    Put("long.ogg", Ogg(1, 8000, 8000 * 182 + 4000));
    TakeLines();
    auto ogg = Open<CSndStreamOgg>("long.ogg");
    EXPECT_EQ(TakeLines(kColourLog), "\"DATA\\SOUNDS\\long.ogg\" length = 3::2.500\n");
}

TEST_F(StreamTest, OggFilesItCannotPlayAreRefused)
{
    // Two complete logical streams one after the other, told apart by their serial numbers. Ogg
    // allows this chaining, but the stream refuses it.
    Put("chained.ogg", Ogg(1, 22050, 4000, 1) + Ogg(1, 22050, 4000, 2));
    Put("empty.ogg", Ogg(1, 22050, 0));
    Put("noise.ogg", Pattern(5000));
    Put("cut.ogg", Ogg(1, 22050, 4000).substr(0, 100));
    TakeLines();
    Open<CSndStreamOgg>("chained.ogg", 0);
    EXPECT_EQ(TakeLines(), "CSndStreamOgg: invalid OGG file - \"DATA\\SOUNDS\\chained.ogg\"\n");
    Open<CSndStreamOgg>("empty.ogg", 0);
    EXPECT_EQ(TakeLines(), "CSndStreamOgg: cannot determine OGG file \"DATA\\SOUNDS\\empty.ogg\" duration\n");
    for (const char* quiet : {"noise.ogg", "cut.ogg", "missing.ogg"}) {
        auto ogg = Open<CSndStreamOgg>(quiet, 0);
        EXPECT_EQ(TakeLines(), "") << quiet;
        EXPECT_EQ(ogg->GetFormat(), CSndStreamBase::FORMAT_NONE);
        EXPECT_EQ(ogg->GetFrequency(), 0);
        uint32_t got = 1;
        EXPECT_EQ(ogg->GetData(nullptr, 0, &got), 0);
    }
}

TEST_F(StreamTest, OggDataComesInFullChunksUntilTheLastAndThenNothing)
{
    // 16-bit stereo, 1.25 s at 44100 Hz: 220500 bytes.
    Put("a.ogg", Ogg(2, 44100, 55125));
    auto ogg = Open<CSndStreamOgg>("a.ogg");
    std::vector<uint32_t> sizes;
    const std::string all = ReadAll(*ogg, 65536, &sizes);
    // 3 * 65536 = 196608 leaves 23892 bytes. A Vorbis decoder hands out much smaller blocks, so
    // GetData has to go on decoding until the chunk is full.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{65536, 65536, 65536, 23892, 0}));
    uint32_t got = 1;
    char buffer[8];
    EXPECT_EQ(ogg->GetData(buffer, sizeof(buffer), &got), 1);
    EXPECT_EQ(got, 0u) << "still nothing after the end";

    std::vector<uint8_t> decoded;
    // Called with the stream at its end, so DecodeAll must start from the first sample wherever
    // reading has got to.
    EXPECT_EQ(ogg->DecodeAll(&decoded), 1);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), all) << "DecodeAll gives the same samples";
}

TEST_F(StreamTest, AfterRewindBothStreamsDeliverTheSameBytesAgain)
{
    Put("a.wav", Wav(1, 22050, 16, Pattern(30000)));
    Put("a.ogg", Ogg(1, 22050, 15000));
    std::unique_ptr<CSndStreamBase> streams[] = {Open<CSndStreamWav>("a.wav"), Open<CSndStreamOgg>("a.ogg")};
    for (auto& stream : streams) {
        EXPECT_EQ(stream->Rewind(), 1) << "at the start already";
        const std::string first = ReadAll(*stream, 7000);
        ASSERT_EQ(first.size(), 30000u);
        EXPECT_EQ(stream->Rewind(), 1);
        EXPECT_EQ(ReadAll(*stream, 4096), first);
        std::vector<char> part(1000);
        uint32_t got = 0;
        stream->GetData(part.data(), 1000, &got);
        EXPECT_EQ(stream->Rewind(), 1);
        EXPECT_EQ(ReadAll(*stream, 30000), first) << "a rewind half-way starts from the first sample";
    }
}

TEST_F(StreamTest, DecodeAllGivesExactlyTheClaimedLengthOrNothing)
{
    // Five seconds on several pages; the last page's granule position claims the length.
    const std::string ogg = Ogg(1, 22050, 110250);
    // One claim is four times the real 110250 samples, the other is below it. GetPcmBytes follows
    // the claim in both cases; DecodeAll fails when the samples run out early and stops at the
    // claim when there are more.
    for (int64_t claimed : {int64_t(110250 * 4), int64_t(100000)}) {
        Put("liar.ogg", WithLastGranule(ogg, claimed));
        auto liar = Open<CSndStreamOgg>("liar.ogg");
        EXPECT_EQ(liar->GetPcmBytes(), claimed * 2);
        // Starts with 10 bytes in it, to show that old contents do not survive, even on failure.
        std::vector<uint8_t> data(10);
        const bool whole = claimed <= 110250;
        EXPECT_EQ(liar->DecodeAll(&data), whole ? 1 : 0) << claimed;
        EXPECT_EQ(data.size(), whole ? size_t(claimed * 2) : 0u) << claimed;
    }
}

TEST_F(StreamTest, DecodeAllOfAFileClaimingGigabytesTakesOnlyWhatItDecodes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address-space limit cannot work beside the sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // GCC defines __SANITIZE_ADDRESS__, while Clang is asked through __has_feature. That question
    // has its own nested #if because a preprocessor without __has_feature could not parse it.
    GTEST_SKIP() << "the address-space limit cannot work beside the sanitizer's shadow memory";
#endif
#endif
    // Five seconds that claim a billion samples: 2 GB of 16-bit mono.
    Put("liar.ogg", WithLastGranule(Ogg(1, 22050, 110250), 1000000000));
    auto liar = Open<CSndStreamOgg>("liar.ogg");
    ASSERT_EQ(liar->GetPcmBytes(), 2000000000);
    // In a child whose address space may grow by 256 MB at most.
    auto decode_with_capped_memory = [&] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // The limit counts everything already mapped, so it is the present size, the first number
        // in statm times the page size, plus 256 << 20 = 268435456 bytes. Reserving the claimed 2
        // GB at once would go beyond it.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_AS, &cap);
        std::vector<uint8_t> data;
        const int decoded = liar->DecodeAll(&data);
        // Leaves the child at once, without destructors or exit handlers, which would otherwise
        // run on copies of the parent's objects. Code 0 means that DecodeAll gave up and left
        // nothing behind.
        std::_Exit(decoded == 0 && data.empty() ? 0 : 1);
    };
    EXPECT_EXIT(decode_with_capped_memory(), testing::ExitedWithCode(0), "");
}

TEST_F(StreamTest, OpenStreamChoosesTheFactoryByExtensionUnderDataSounds)
{
    m_files->SetFile("DATA\\SOUNDS\\X.WAV", Wav(1, 22050, 16, Pattern(10)));
    m_files->SetFile("DATA\\SOUNDS\\FX\\Y.OGG", Ogg(1, 22050, 1000));
    // A path that does not begin with DATA\SOUNDS gets it in front, even when it begins with DATA;
    // one that already has it, in either case of letters, does not get it twice.
    m_files->SetFile("DATA\\SOUNDS\\DATA\\MUSIC\\MENU.OGG", Ogg(1, 22050, 1000));
    const std::string longest_name(771 - 12 - 4, 'L');  // with "DATA\SOUNDS\" and ".wav": 771
    m_files->SetFile("DATA\\SOUNDS\\" + longest_name + ".WAV", Wav(1, 22050, 16, Pattern(10)));
    // This file exists under a path of 772 characters, so the refusal below comes from the length
    // and not from a missing file.
    m_files->SetFile("DATA\\SOUNDS\\" + longest_name + "L.WAV", Wav(1, 22050, 16, Pattern(10)));
    const struct {
        std::string path;
        const char* rtti;  // null: no stream
    } cases[] = {
        {"x.wav", "CSndStreamWav"},
        {"X.Wav", "CSndStreamWav"},
        {"data\\sounds\\fx\\y.Ogg", "CSndStreamOgg"},
        {"DATA\\MUSIC\\menu.ogg", "CSndStreamOgg"},  // as written: under DATA\SOUNDS
        {longest_name + ".wav", "CSndStreamWav"},
        {"x.mp3", nullptr},
        {"x", nullptr},
    };
    TakeLines();
    for (const auto& c : cases) {
        std::unique_ptr<CSndStreamBase> stream = m_sound->OpenStream(c.path.c_str());
        EXPECT_STREQ(stream ? stream->GetRTTI()->GetName() : "", c.rtti ? c.rtti : "") << c.path;
        // An unknown or absent extension gives null without an error, unlike a known one whose
        // file cannot be opened.
        EXPECT_EQ(TakeErrors(), "") << c.path;
    }
    EXPECT_EQ(m_sound->OpenStream("missing.wav"), nullptr);
    EXPECT_EQ(TakeErrors(), "OpenAL soundsystem: unable to open stream \"DATA\\SOUNDS\\MISSING.WAV\"\n");
    EXPECT_EQ(m_sound->OpenStream((longest_name + "L.wav").c_str()), nullptr) << "one character over the limit";
    EXPECT_THAT(TakeErrors(), HasSubstr("OpenAL soundsystem: unable to open stream"));
}

} // namespace
} // namespace sound_test
