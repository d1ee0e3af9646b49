// The lip-sync manager's sentence file over arbitrary bytes: the first byte
// chooses the form, the rest is the file, read in text form through Load (from
// the core's memory files) or in binarized form by the block reader. Whatever
// the bytes: the answer is 0 or 1, no sentence holds more keys and the manager
// no more sentences than the file has tokens (counts drive no allocation), and
// the sentences held write and read back as the same block.
#include "../core/quiet_kernel.h"
#include "../../tests/support/memory_file_system.h"
#include "../../tests/support/sound_core.h"
#include "editor/editor.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

CSoundTestCore* g_fuzz_core = nullptr;
CLipSyncMgrImpl* g_fuzz_mgr = nullptr;
CLipSyncMgrImpl* g_fuzz_copy = nullptr;

// The manager's block in binarized form (the text lexer reads the braces that BeginBlock and
// EndBlock print).
std::string WrittenBlock(CLipSyncMgrImpl& mgr)
{
    COStreamMem out;
    out.SetMode(1, &g_TextLexer);
    mgr.WriteSentences(&out);
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

// Reads the bytes as a binarized block into the manager → the read's answer.
int ReadBlock(CLipSyncMgrImpl& mgr, const std::string& bytes)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("", &source, nullptr, 1);
    stream.PushLexer(&g_BinLexer);
    return mgr.ReadSentences(&stream);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_fuzz_core = new CSoundTestCore(nullptr);
    g_fuzz_mgr = new CLipSyncMgrImpl(g_fuzz_core);
    g_fuzz_copy = new CLipSyncMgrImpl(g_fuzz_core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    int answer = 0;
    if (data[0] & 1) {
        answer = ReadBlock(*g_fuzz_mgr, file);
    } else {
        g_fuzz_core->m_files->SetFile("DATA\\LIPSYNC\\fuzz.txt", file);
        answer = g_fuzz_mgr->Load("DATA\\LIPSYNC\\fuzz.txt");
    }
    // Every sentence takes at least two tokens of at least a byte each.
    if ((answer != 0 && answer != 1) || size_t(g_fuzz_mgr->GetSentenceCount()) > file.size())
        std::abort();
    // What is held writes and reads back as the same block.
    const std::string block = WrittenBlock(*g_fuzz_mgr);
    if (ReadBlock(*g_fuzz_copy, block) != 1 || g_fuzz_copy->GetSentenceCount() != g_fuzz_mgr->GetSentenceCount() ||
        WrittenBlock(*g_fuzz_copy) != block)
        std::abort();
    return 0;
}
