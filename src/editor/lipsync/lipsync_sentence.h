// CLipSyncSentenceImpl: the one lip-sync sentence (anim_imports.h declares its
// interface): a shared name, the phoneme keys and the length. The manager
// reads and writes it in its sentence file; the phoneme extractor builds it
// from phoneme text. Owned by whoever made it until the manager takes it.
#pragma once

#include "anim/anim_imports.h"
#include "foundation/strings/shared_str.h"

#include <vector>

class CLipSyncSentenceImpl : public CLipSyncSentence {
public:
    // At most this many keys are reserved ahead of a record's count; more grow as they arrive.
    static constexpr int kReserveBound = 256;

    int Read(CIStream* stream) override;
    int Write(COStream* stream) override;
    const char* GetName() override { return m_name.GetText(); }
    int SetName(const char* name) override;
    const char* GetText() override { return ""; }
    float GetLength() override { return m_length; }
    int GetPhonemeCount() override { return int(m_keys.size()); }
    int GetPhonemeAt(float t, float* until, float* spare) override;
    int GetPhonemeCode(int index) override;
    int AddPhoneme(float start, float end, const char* name) override;
    int SortPhonemes() override;

    const std::vector<t_phoneme_key>& GetKeys() const { return m_keys; }

private:
    CSharedStr m_name;
    float m_length = 0.0f;
    std::vector<t_phoneme_key> m_keys;
};
