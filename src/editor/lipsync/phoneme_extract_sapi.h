// CPhonemeExtractSAPI: the extractor the lip-sync manager makes. It reads a
// wave through the core's "sndstream_wav" stream (8- or 16-bit PCM, mono or
// stereo) and hands its samples to the platform's speech layer, whose decoder
// it keeps for every wave of a rebuild.
#pragma once

#include "editor/lipsync/phoneme_extract.h"
#include "platform/speech/speech_phonemes.h"

class CEngineCore;

class CPhonemeExtractSAPI : public CPhonemeExtract {
public:
    // Waves are read by the core's factories; the speech model is the one in the folder.
    explicit CPhonemeExtractSAPI(CEngineCore* core,
                                 const char* model_folder = CSpeechPhonemes::kDefaultModelFolder);

    // The speech layer's text of the wave → 1; 0 when the wave cannot be read or holds no
    // samples, or the speech layer has no decoder or model.
    int GetPhonemeText(const char* wave_path, std::string* text) override;

private:
    CEngineCore* m_core;
    CSpeechPhonemes m_speech;
};
