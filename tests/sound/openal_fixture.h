// Fixture of the OpenAL tests: a core started in a temporary working folder
// (CCoreFolder), the data files a test writes there, sound files made on the
// spot (WAVs by hand, Oggs with the demo generator's writer), and OpenAL
// back-ends on the loopback device with a clock the test advances, mixed
// into memory.
#pragma once

#include "sound/openal/openal_sound_system.h"
#include "support/html_log_lines.h"
#include "support/sound/core_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sound_test {

using test_support::InOrder;

constexpr int kRate = 44100;

// count samples of a sine (amplitude 0.5) at the rate, per channel the same.
std::vector<float> Sine(float seconds, float hz, int rate = 22050, int channels = 1);
// The samples as the engine's WAV layout: 44-byte header, 8- or 16-bit, one or two channels.
std::string MakeWav(const std::vector<float>& samples, int rate, int channels = 1, int bits = 16);
// The interleaved samples as Ogg Vorbis.
std::string MakeOgg(const std::vector<float>& samples, int rate, int channels = 1);

// Root-mean-square level of one channel (0 left, 1 right) of interleaved stereo, from frame first on.
float Level(const std::vector<float>& stereo, int channel, size_t first = 0, size_t count = SIZE_MAX);

class SoundCoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { m_folder.reset(); }

public:
    // Writes the bytes under the working folder (folders made as needed).
    void Write(const std::string& relative, const std::string& bytes) { m_folder->Write(relative, bytes); }
    // The OpenAL back-end's configuration script with these declarations ("int cache_size = 0;").
    void WriteOpenALConfig(const std::string& declarations) { m_folder->WriteOpenALConfig(declarations); }
    // The host path of a file under the working folder.
    std::string HostFile(const std::string& relative) const { return m_folder->GetDir() / relative; }
    CEngineCore* Core() const { return m_folder->GetCore(); }
    // An OpenAL back-end on the loopback device (stereo float at kRate) with the test's clock,
    // initialised (Init's result in *init; asserted 1 without it); its clock starts.
    std::unique_ptr<COpenALSoundSystem> MakeOpenAL(int* init = nullptr);
    // Advances the clock by the seconds, then Tick and Update.
    void Step(COpenALSoundSystem& sound, float seconds);
    // Mixes the seconds of sound, stereo interleaved.
    std::vector<float> Render(COpenALSoundSystem& sound, float seconds);
    // Render and Step for the seconds in steps of the given length → everything rendered.
    std::vector<float> Play(COpenALSoundSystem& sound, float seconds, float step = 0.05f);

    // The log paragraphs so far (without time stamps).
    std::vector<std::string> LogTexts() const;
    // True when a paragraph contains the text.
    bool Logged(const std::string& text) const;

    std::unique_ptr<CCoreFolder> m_folder;
    double m_now = 100.0;
};

} // namespace sound_test
