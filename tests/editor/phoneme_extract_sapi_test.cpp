// The extractor the manager makes, for real: a spoken wave (espeak-ng's
// "open the door", 16 kHz mono, under data/) read through the core's WAV
// stream and decoded by the speech layer; and what it answers without the
// speech model or the wave.
#include "lipsync_core_fixture.h"

#include "editor/editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr float kSpokenSeconds = 21417.0f / 16000.0f;

std::string ReadTestData(const char* name)
{
    std::ifstream in(std::string(CORVANE_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

using SpeechExtract = LipSyncCoreTest;

TEST_F(SpeechExtract, ASpokenWaveGivesASortedSentenceWithVowels)
{
    Write("DATA/SOUNDS/CHARACTERS/OPEN_THE_DOOR.wav", ReadTestData("open_the_door.wav"));
    CPhonemeExtractSAPI extract(Core());
    CLipSyncSentence* made = nullptr;
    ASSERT_EQ(extract.Extract("DATA\\SOUNDS\\CHARACTERS\\OPEN_THE_DOOR.wav", &made), 1);
    std::unique_ptr<CLipSyncSentence> sentence(made);
    EXPECT_STREQ(sentence->GetName(), "OPEN_THE_DOOR");
    const auto& keys = static_cast<CLipSyncSentenceImpl*>(sentence.get())->GetKeys();
    ASSERT_GE(keys.size(), 4u);
    int vowels = 0;
    float previous = 0.0f;
    for (const CLipSyncSentence::t_phoneme_key& key : keys) {
        EXPECT_GE(key.code, 0);
        EXPECT_LE(key.code, kPhonemeNone);
        EXPECT_GE(key.start, previous) << "sorted";
        EXPECT_LT(key.start, key.end);
        EXPECT_LE(key.end, kSpokenSeconds + 0.011f) << "within the wave";
        previous = key.start;
        vowels += (key.code >= 1 && key.code <= 14) || key.code == 19;
    }
    EXPECT_GE(vowels, 1);
    EXPECT_EQ(sentence->GetPhonemeAt(kSpokenSeconds, &previous, nullptr), 0) << "the wave ends in silence";

    // The same extractor (its decoder kept) with a wave that is not there.
    made = reinterpret_cast<CLipSyncSentence*>(&extract);
    EXPECT_EQ(extract.Extract("DATA\\SOUNDS\\CHARACTERS\\MISSING.wav", &made), 0);
    EXPECT_EQ(made, nullptr);
}

TEST_F(SpeechExtract, WithoutTheSpeechModelThereIsNoText)
{
    Write("DATA/SOUNDS/CHARACTERS/OPEN_THE_DOOR.wav", ReadTestData("open_the_door.wav"));
    CPhonemeExtractSAPI extract(Core(), "/nonexistent/speech/model");
    std::string text = "stale";
    EXPECT_EQ(extract.GetPhonemeText("DATA\\SOUNDS\\CHARACTERS\\OPEN_THE_DOOR.wav", &text), 0);
    EXPECT_EQ(text, "");
}

} // namespace
