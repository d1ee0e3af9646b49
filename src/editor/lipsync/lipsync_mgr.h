// The lip-sync manager: the sentences of every voice line by name, loaded at
// start-up from the sentence file and looked up by the facial controllers;
// Rebuild makes them anew from the character waves through a phoneme
// extractor. The core makes the one instance by the factory "lipsync_mgr",
// reaches it under the path step "lipsync" (command "Rebuild") and deletes it
// at shutdown.
//
// Sentence file (a text token stream, one token per line): "{", the version
// (written 1, any value read), the sentence count N, N sentence records, "}".
#pragma once

#include "gameobjects/gameobjects_imports.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;
class CIStream;
class COStream;
class CPhonemeExtract;

class CLipSyncMgrImpl : public CLipSyncMgr {
    CV_DECLARE_RTTI()

public:
    // The sentence file the manager loads at construction and Rebuild writes.
    static constexpr const char* kSentenceFile = "DATA\\LIPSYNC\\lipsync.txt";
    // The folder of the character waves: "<folder>\<string-table key>.wav".
    static constexpr const char* kWaveFolder = "DATA\\SOUNDS\\CHARACTERS\\";

    // Loads the sentence file (its result ignored). Files go through the core.
    explicit CLipSyncMgrImpl(CEngineCore* core);
    ~CLipSyncMgrImpl() override;
    CLipSyncMgrImpl(const CLipSyncMgrImpl&) = delete;
    CLipSyncMgrImpl& operator=(const CLipSyncMgrImpl&) = delete;

    int Load(const char* path) override;
    int Save(const char* path) override;
    int Rebuild() override;
    CLipSyncSentence* FindSentence(const char* name) override;
    int GetSentenceCount() override { return int(m_sentences.size()); }

    // Takes the sentence under its name → 1; 0 when the name is present (the sentence stays the
    // caller's, the map unchanged).
    int AddSentence(CLipSyncSentence* sentence);
    // Deletes every sentence.
    void Clear() { m_sentences.clear(); }
    // Clears, then reads the block from the stream (its lexer pushed by the caller) → 1 when it
    // ends with "}". The count drives no allocation; a failed record ends the read.
    int ReadSentences(CIStream* stream);
    // Writes the block: "{", 1, the count, the records in name order (letter case ignored), "}" → 1.
    int WriteSentences(COStream* stream);
    // Command "Rebuild" (item 0 of args): Rebuild's result as a bool in item 0 of result → true.
    // Any other command → false.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

protected:
    // A new extractor for Rebuild, or null; the real one reads waves through the speech layer.
    virtual std::unique_ptr<CPhonemeExtract> MakeExtractor();

private:
    struct t_nocase_less {
        bool operator()(const char* a, const char* b) const;
    };
    // Name (the sentence's own text) to sentence.
    using t_sentence_map = std::map<const char*, std::unique_ptr<CLipSyncSentence>, t_nocase_less>;

    // Inserts into the map under the sentence's name → 1, or 0 when the name is present.
    static int AddTo(t_sentence_map& map, CLipSyncSentence* sentence);
    // The wave paths of the string table's keys whose files exist on disk, in key order.
    std::vector<std::string> CollectWaves();

    CEngineCore* m_core;
    t_sentence_map m_sentences;
};

// The core's lip-sync manager, or null when the core has none.
CLipSyncMgr* GetLipSyncMgrOf(CEngineCore* core);
