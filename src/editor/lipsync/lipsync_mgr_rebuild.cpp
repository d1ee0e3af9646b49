// The manager's rebuild from the character waves, and its factory.
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "editor/lipsync/lipsync_mgr.h"
#include "editor/lipsync/phoneme_extract_sapi.h"
#include "foundation/common/path_helpers.h"
#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/values/string_table.h"

namespace {

// A null core registers nothing and gives 0. The factory lambda captures the core pointer, so the
// core must outlive the registered factory.
int RegisterLipSyncMgr(CEngineCore* core)
{
    return core ? RegisterCoreFactory(core, "lipsync_mgr", [core] { return new CLipSyncMgrImpl(core); }) : 0;
}

// Exists so that AddCoreLink receives the registration function during static initialisation; the
// value itself is never read.
[[maybe_unused]] const int g_lipsync_mgr_registered = AddCoreLink(RegisterLipSyncMgr);

// A string-table key that would lead the wave path out of the character folder.
bool IsPathLikeKey(const std::string& key)
{
    // The ".." test matches anywhere in the key, so "a..b" is refused as well as "..\a"; the colon
    // covers drive prefixes such as "C:".
    return key.find_first_of("\\/:") != std::string::npos || key.find("..") != std::string::npos;
}

} // namespace

// Virtual, so a derived manager can supply another extractor. This one never returns null, since
// make_unique throws on failure; the null check in Rebuild serves overrides.
std::unique_ptr<CPhonemeExtract> CLipSyncMgrImpl::MakeExtractor()
{
    return std::make_unique<CPhonemeExtractSAPI>(m_core);
}

// Without a core or a string table the list is empty, which Rebuild treats as zero waves and not
// as a failure.
std::vector<std::string> CLipSyncMgrImpl::CollectWaves()
{
    std::vector<std::string> keys;
    std::vector<std::string> waves;
    CStringTable* table = m_core ? m_core->GetStringTable() : nullptr;
    if (!table)
        return waves;
    table->GetKeys(keys);
    for (const std::string& key : keys) {
        if (IsPathLikeKey(key)) {
            Error("String key \"%s\" is no file name - ignoring", key.c_str());
            continue;
        }
        std::string path = std::string(kWaveFolder) + key + ".wav";
        // A key without a wave is skipped silently, as a string need not have a voice line.
        if (FileExists(path.c_str()))
            waves.push_back(std::move(path));
    }
    return waves;
}

int CLipSyncMgrImpl::Rebuild()
{
    std::unique_ptr<CPhonemeExtract> extractor = MakeExtractor();
    Log("Rebuilding lipsync data:");
    if (!extractor) {
        Error("Cannot create phoneme extractor");
        return 0;
    }
    const double started = GetTimeSec();
    // The new set is built apart: the sentences and the file change only once it is known good.
    t_sentence_map rebuilt;
    const std::vector<std::string> waves = CollectWaves();
    const int count = int(waves.size());
    for (int i = 0; i < count; ++i) {
        const char* path = waves[size_t(i)].c_str();
        Log("Processing (%d/%d) \"%s\"", i, count, path);
        // A wave that fails is logged and skipped, so one bad file doesn't stop the rebuild.
        CLipSyncSentence* sentence = nullptr;
        if (!extractor->Extract(path, &sentence)) {
            Error("Unable to extract phonemes for \"%s\"", path);
            continue;
        }
        // Names compare without letter case, so keys "Hello" and "hello" collide and the first in
        // key order wins. The map refuses the second, which is still owned here and must be
        // deleted.
        if (!AddTo(rebuilt, sentence)) {
            Error("Sentence \"%s\" already exists - ignoring", sentence->GetName() ? sentence->GetName() : "");
            delete sentence;
        }
    }
    Log("Phonemes from %d wave(s) extracted in %.3f second(s)", count, GetTimeSec() - started);
    extractor.reset();
    // Waves that all failed point to a broken extractor, so the old data stays. With zero waves
    // the test doesn't apply: the set becomes empty and 1 is returned.
    if (count > 0 && rebuilt.empty()) {
        Error("No wave gave phonemes - the %d sentences and \"%s\" are kept", GetSentenceCount(), kSentenceFile);
        return 0;
    }
    // Must come before Save, which is given only a path and so works from the manager's own
    // sentences.
    m_sentences = std::move(rebuilt);
    Save(kSentenceFile);
    return 1;
}
