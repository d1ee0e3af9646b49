/*
 * Keeps the lip-sync sentences by name and moves them between memory and a text file. The
 * constructor loads the default file; Load opens a stream and ReadSentences replaces the held set
 * with what it reads. Save writes the same layout through WriteSentences: a brace, a version, a
 * count, the sentences and a closing brace. CVarCall lets a command start a rebuild.
 */
#include "editor/lipsync/lipsync_mgr.h"

#include "core/server/engine_core.h"
#include "editor/lipsync/lipsync_sentence.h"
#include "editor/lipsync/lipsync_token.h"
#include "editor/lipsync/phoneme_extract.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/host_path.h"
#include "foundation/os/timer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

CRTTI CLipSyncMgrImpl::ms_rtti("CLipSyncMgrImpl", sizeof(CLipSyncMgrImpl), &CLipSyncMgr::ms_rtti);

// Names that differ only in letter case are one sentence: "Intro" finds "INTRO".
bool CLipSyncMgrImpl::t_nocase_less::operator()(const char* a, const char* b) const { return strcasecmp(a, b) < 0; }

// m_core is set before the body runs, as Load needs it. The result is not used, so a file that
// cannot be opened does not stop construction.
CLipSyncMgrImpl::CLipSyncMgrImpl(CEngineCore* core) : m_core(core) { Load(kSentenceFile); }

CLipSyncMgrImpl::~CLipSyncMgrImpl() = default;

// On 1 the map owns the sentence; on 0 the name is taken and ownership stays with the caller.
int CLipSyncMgrImpl::AddTo(t_sentence_map& map, CLipSyncSentence* sentence)
{
    const char* name = sentence->GetName() ? sentence->GetName() : "";
    if (map.count(name))
        return 0;
    map.emplace(name, std::unique_ptr<CLipSyncSentence>(sentence));
    return 1;
}

int CLipSyncMgrImpl::AddSentence(CLipSyncSentence* sentence) { return sentence ? AddTo(m_sentences, sentence) : 0; }

CLipSyncSentence* CLipSyncMgrImpl::FindSentence(const char* name)
{
    const auto found = name ? m_sentences.find(name) : m_sentences.end();
    return found == m_sentences.end() ? nullptr : found->second.get();
}

int CLipSyncMgrImpl::Load(const char* path)
{
    const double started = GetTimeSec();
    std::unique_ptr<CIStream> stream = m_core && path ? m_core->CreateIStreamText(path) : nullptr;
    // Returning before ReadSentences keeps the sentences already held when the file cannot be
    // opened.
    if (!stream)
        return 0;
    // Must be in place before the first token is read.
    stream->PushLexer(&g_TextLexer);
    const int read = ReadSentences(stream.get());
    stream->Close();
    Log("%d lipsync sentences loaded in %.3f second(s)", GetSentenceCount(), GetTimeSec() - started);
    return read;
}

int CLipSyncMgrImpl::ReadSentences(CIStream* stream)
{
    // Clearing comes first, so a file that breaks off midway leaves the sentences read up to that
    // point.
    Clear();
    {
        const CLipSyncToken open(stream);
        if (open.Kind() != TK_LBRACE)
            return 0;
    }
    {
        const CLipSyncToken version(stream);
        if (!version.IsInteger())
            return 0;
    }
    int32_t count = 0;
    {
        const CLipSyncToken sentences(stream);
        if (!sentences.IsInteger())
            return 0;
        count = sentences.Int();
    }
    // The count comes from the file: every sentence is made only when its record arrives.
    for (int32_t i = 0; i < count; ++i) {
        auto sentence = std::make_unique<CLipSyncSentenceImpl>();
        if (!sentence->Read(stream))
            return 0;
        // Released only once the map has taken it. A duplicate name is destroyed at the end of the
        // turn, the first one stays and reading goes on.
        if (AddSentence(sentence.get()))
            sentence.release();
    }
    // A missing closing brace returns 0, though the sentences read remain in the map.
    const CLipSyncToken close(stream);
    return close.Kind() == TK_RBRACE ? 1 : 0;
}

int CLipSyncMgrImpl::Save(const char* path)
{
    if (!m_core || !path)
        return 0;
    // Written beside the file and renamed over it once complete, so that a failed write keeps it.
    const std::string temporary = std::string(path) + ".tmp";
    std::unique_ptr<COStream> stream = m_core->CreateTextOStream(temporary.c_str());
    bool written = stream != nullptr;
    if (written) {
        // Set before the first sentence is written, so that it applies to the whole text.
        stream->SetStringEscapes(1);
        WriteSentences(stream.get());
        const std::string host_temporary = HostPath(temporary.c_str());
        // The order matters: the rename runs only after Close reports success, so an incomplete
        // text does not replace the file. If either step fails, the temporary is removed.
        written = stream->Close() && std::rename(host_temporary.c_str(), HostPath(path).c_str()) == 0;
        if (!written)
            std::remove(host_temporary.c_str());
    }
    if (!written) {
        Error("Unable to write \"%s\"", path);
        return 0;
    }
    return 1;
}

int CLipSyncMgrImpl::WriteSentences(COStream* stream)
{
    stream->BeginBlock();
    stream->WriteInt(1);
    stream->WriteInt(GetSentenceCount());
    // Follows the map, so the file is sorted by name without regard to case. ReadSentences expects
    // this same sequence of fields.
    for (auto& [name, sentence] : m_sentences)
        sentence->Write(stream);
    stream->EndBlock();
    return 1;
}

bool CLipSyncMgrImpl::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* command = nullptr;
    // The command is matched with its letter case, so "rebuild" goes on to the base class.
    if (args.GetSize() >= 1 && args.GetString(0, &command) && command && strcmp(command, "Rebuild") == 0) {
        const int rebuilt = Rebuild();
        // The outcome goes into the first result slot, if there is one; the returned true says
        // that the command was handled, even when the rebuild gave 0.
        if (result.GetSize() >= 1)
            result.SetBool(0, rebuilt);
        return true;
    }
    return CLipSyncMgr::CVarCall(path, args, result);
}

CLipSyncMgr* GetLipSyncMgrOf(CEngineCore* core)
{
    // Null as well when the core's manager is of another type.
    return core ? dynamic_cast<CLipSyncMgr*>(core->GetLipSyncMgr()) : nullptr;
}
