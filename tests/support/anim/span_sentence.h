// A lip-sync sentence of consecutive spans, (end time, phoneme) pairs from time
// 0: what the facial node reads of a sentence (its length and the phoneme at a
// time) without the lip-sync manager. Codes are kept as given, so a test can
// hand the node phonemes outside the set.
#pragma once

#include "anim/anim_imports.h"

#include <utility>
#include <vector>

class CSpanSentence : public CLipSyncSentence {
public:
    explicit CSpanSentence(std::vector<std::pair<float, int>> spans) : m_spans(std::move(spans)) {}
    int Read(CIStream*) override { return 0; }
    int Write(COStream*) override { return 1; }
    const char* GetName() override { return nullptr; }
    int SetName(const char*) override { return 1; }
    const char* GetText() override { return ""; }
    float GetLength() override { return m_spans.empty() ? 0.0f : m_spans.back().first; }
    int GetPhonemeCount() override { return int(m_spans.size()); }
    int GetPhonemeAt(float time, float* until, float*) override
    {
        if (m_spans.empty())
            return 40;
        for (const auto& [end, phoneme] : m_spans)
            if (time < end) {
                *until = end;
                return phoneme;
            }
        *until = m_spans.back().first;
        return 40;
    }
    int GetPhonemeCode(int index) override
    {
        return index >= 0 && size_t(index) < m_spans.size() ? m_spans[size_t(index)].second : 40;
    }
    int AddPhoneme(float, float, const char*) override { return 0; }
    int SortPhonemes() override { return 1; }

private:
    std::vector<std::pair<float, int>> m_spans;
};
