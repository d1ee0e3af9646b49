/*
 * Makes test sounds in memory, runs a sound back-end on simulated time and measures what it mixes.
 * Sine produces float samples, MakeWav or MakeOgg packs them into file bytes, and a test writes
 * those under the working folder before a back-end opens them. MakeOpenAL ties the back-end to
 * m_now, which Step moves forward, while Render draws audio from the loopback device. The clock
 * and the audio advance separately, so Play alternates the two to keep them in step. Level then
 * turns rendered samples into one number to compare.
 */
#include "openal_fixture.h"

#include "foundation/kernel/html_log.h"
#include "demo-gen/sound_files.h"

#include <cmath>
#include <numbers>

namespace sound_test {

namespace {

// Low byte first, as RIFF stores its numbers; bits above the sixteenth are dropped.
void PutU16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void PutU32(std::string& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

} // namespace

std::vector<float> Sine(float seconds, float hz, int rate, int channels)
{
    const size_t frames = size_t(seconds * float(rate));
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float value = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz * float(i) / float(rate));
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

std::string MakeWav(const std::vector<float>& samples, int rate, int channels, int bits)
{
    const uint32_t bytes_per_sample = uint32_t(bits / 8);
    const uint32_t data = uint32_t(samples.size()) * bytes_per_sample;
    std::string out = "RIFF";
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, plus the
    // data.
    PutU32(out, 36 + data);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, uint32_t(channels));
    PutU32(out, uint32_t(rate));
    PutU32(out, uint32_t(rate) * uint32_t(channels) * bytes_per_sample);
    PutU16(out, uint32_t(channels) * bytes_per_sample);
    PutU16(out, uint32_t(bits));
    out += "data";
    PutU32(out, data);
    for (float s : samples) {
        // Clamping keeps the integer conversions in range: at 8 bits, -1 becomes 1 and +1 becomes
        // 255, around a midpoint of 128.
        const float clamped = std::fmax(-1.0f, std::fmin(1.0f, s));
        if (bits == 8)
            out += char(uint8_t(std::lround(clamped * 127.0f) + 128));
        else
            PutU16(out, uint16_t(int16_t(std::lround(clamped * 32767.0f))));
    }
    return out;
}

std::string MakeOgg(const std::vector<float>& samples, int rate, int channels)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeVorbis(samples, channels, rate, 1234, &bytes));
    return std::string(bytes.begin(), bytes.end());
}

float Level(const std::vector<float>& stereo, int channel, size_t first, size_t count)
{
    const size_t frames = stereo.size() / 2;
    // SIZE_MAX is handled apart because first + count would wrap around for a non-zero first.
    const size_t end = count == SIZE_MAX ? frames : std::min(frames, first + count);
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = first; i < end; ++i, ++n)
        sum += double(stereo[i * 2 + size_t(channel)]) * stereo[i * 2 + size_t(channel)];
    // A range past the end holds no frames and gives 0 instead of a division by zero.
    return n ? float(std::sqrt(sum / double(n))) : 0.0f;
}

void SoundCoreTest::SetUp()
{
    m_folder = std::make_unique<CCoreFolder>();
    Write("DATA/SOUNDS/test.vsnd_def", "test_click\n{\n    wave \"click.wav\"\n    snd_2d\n}\n");
    ASSERT_EQ(m_folder->Start(), 1);
}

std::unique_ptr<COpenALSoundSystem> SoundCoreTest::MakeOpenAL(int* init)
{
    auto sound = std::make_unique<COpenALSoundSystem>(Core());
    // The loopback device and the clock are chosen before Init. The clock lambda captures the
    // fixture, so the back-end must not outlive it.
    sound->UseLoopback(kRate);
    sound->SetTimeSource([this] { return m_now; });
    const int result = sound->Init();
    if (init)
        *init = result;
    else
        EXPECT_EQ(result, 1);
    sound->Tick(-1.0f, -1.0f);  // the clock starts now
    return sound;
}

void SoundCoreTest::Step(COpenALSoundSystem& sound, float seconds)
{
    m_now += seconds;
    sound.Tick(-1.0f, -1.0f);
    sound.Update();
}

std::vector<float> SoundCoreTest::Render(COpenALSoundSystem& sound, float seconds)
{
    std::vector<float> samples(size_t(seconds * kRate) * 2);
    EXPECT_EQ(sound.RenderLoopback(samples.data(), int32_t(samples.size() / 2)), 1);
    return samples;
}

std::vector<float> SoundCoreTest::Play(COpenALSoundSystem& sound, float seconds, float step)
{
    std::vector<float> all;
    // The small tolerance absorbs rounding in the summed steps, which could otherwise add one more
    // step.
    for (float done = 0.0f; done < seconds - 1e-4f; done += step) {
        // Rendering comes before the step, so a sound must already have had an Update to be heard
        // in the first part.
        const std::vector<float> part = Render(sound, step);
        all.insert(all.end(), part.begin(), part.end());
        Step(sound, step);
    }
    return all;
}

std::vector<std::string> SoundCoreTest::LogTexts() const
{
    std::vector<std::string> texts;
    for (const test_support::t_log_line& line : test_support::ReadHtmlLogLines(GetHtmlLogPath()))
        texts.push_back(line.text);
    return texts;
}

bool SoundCoreTest::Logged(const std::string& text) const
{
    for (const std::string& line : LogTexts()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace sound_test
