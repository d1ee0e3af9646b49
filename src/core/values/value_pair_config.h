// The value-pair configuration reader: a component's configuration block in
// the value-pair text form, read into a value-pair set that the reader makes
// on first use through the core's factory "CCIDValuePairBase" and owns.
#pragma once

#include <memory>

class CCIDValuePair;
class CIStream;

// The factory name under which the core makes value-pair sets.
constexpr const char* kValuePairFactoryName = "CCIDValuePairBase";

class CValuePairConfig {
public:
    CValuePairConfig();
    ~CValuePairConfig();
    CValuePairConfig(const CValuePairConfig&) = delete;
    CValuePairConfig& operator=(const CValuePairConfig&) = delete;

    // Clears the set (making it first through g_EngineCore) and reads one block from the
    // stream's current lexer → 1 when the set read it; 0 without a set or on a syntax error
    // (reported by the set).
    int ReadValuePairConfig(CIStream* stream);
    // The set read last, or null before the first read.
    CCIDValuePair* GetValuePairs() const { return m_pairs.get(); }

private:
    std::unique_ptr<CCIDValuePair> m_pairs;
};
