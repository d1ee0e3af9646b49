#include "editor/lipsync/phoneme_extract.h"

#include "editor/lipsync/lipsync_sentence.h"
#include "editor/lipsync/lipsync_token.h"
#include "foundation/common/path_helpers.h"
#include "foundation/io/text_lexer.h"
#include "foundation/io/source_mem.h"

#include <memory>
#include <strings.h>

namespace {

// A record's two times in ms and its word → 1 with the values; 0 when a token is of another kind.
int ReadPhonemeRecord(CIStream* stream, int32_t* start, int32_t* end, std::string* word)
{
    const CLipSyncToken from(stream);
    if (!from.IsInteger())
        return 0;
    const CLipSyncToken to(stream);
    if (!to.IsInteger())
        return 0;
    const CLipSyncToken name(stream);
    if (!name.IsWord())
        return 0;
    *start = from.Int();
    *end = to.Int();
    *word = name.Text();
    return 1;
}

} // namespace

int CPhonemeExtract::Extract(const char* wave_path, CLipSyncSentence** sentence)
{
    *sentence = nullptr;
    std::string text;
    if (!GetPhonemeText(wave_path, &text))
        return 0;
    return ReadPhonemeText(text.c_str(), PathGetFileName(wave_path, false).c_str(), sentence);
}

int CPhonemeExtract::ReadPhonemeText(const char* text, const char* name, CLipSyncSentence** sentence)
{
    *sentence = nullptr;
    auto made = std::make_unique<CLipSyncSentenceImpl>();
    made->SetName(name);
    // The shared lexer is pushed and popped again when the stream goes (its Close), so that a
    // stream it read before gets its source back.
    CSourceMem source;
    source.Open(text, 0);
    CIStream stream;
    stream.OpenSource("", &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    for (;;) {
        const CLipSyncToken keyword(&stream);
        if (keyword.Kind() == TK_EOF)
            break;
        if (!keyword.IsWord()) {
            Error("Error parsing phonemes: \"%s\"", text);
            continue;
        }
        const bool word = strcasecmp(keyword.Text(), "word") == 0;
        const bool phoneme = strcasecmp(keyword.Text(), "phn") == 0;
        if (!word && !phoneme)
            continue;
        int32_t start = 0, end = 0;
        std::string label;
        if (!ReadPhonemeRecord(&stream, &start, &end, &label))
            return 0;
        if (phoneme)
            made->AddPhoneme(float(start) / 1000.0f, float(end) / 1000.0f, label.c_str());
    }
    made->SortPhonemes();
    *sentence = made.release();
    return 1;
}
