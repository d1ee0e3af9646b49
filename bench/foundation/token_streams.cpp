// Reading speed of the token streams: a large scene-like stream in the text
// form through the extended text lexer, and the same tokens in the binarized
// form through the binarized reader (bytes per second of each form). The peer
// of the text lexer is stb_c_lexer reading the same text bytes, token by token
// (its names and strings copied into its own store, its numbers converted).
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"

#include <benchmark/benchmark.h>

#include <vector>

#define STB_C_LEXER_IMPLEMENTATION
#include <stb/stb_c_lexer.h>

namespace {

// About 4 MB of text: blocks of named objects with numbers, strings and nested blocks.
std::vector<uint8_t> MakeStream(int binarized)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem out;
    out.SetMode(binarized, &lexer);
    for (int i = 0; i < 40000; ++i) {
        out.WriteIdentifier("object");
        out.WriteStringF("Crate_%05d", i);
        out.BeginBlock();
        out.WriteIdentifier("position");
        out.WriteFloat(float(i) * 0.25f);
        out.WriteFloat(-12.5f);
        out.WriteFloat(float(i % 97) * 1.5f);
        out.WriteIdentifier("flags");
        out.WriteInt(i * 7);
        out.WriteString("DATA\\MODELS\\CRATE.MDL");
        out.EndBlock();
    }
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    return std::vector<uint8_t>(data, data + length);
}

void ReadStream(benchmark::State& state, int binarized)
{
    std::vector<uint8_t> bytes = MakeStream(binarized);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CTextLexer text(CTextLexer::EXTENDED);
    CBinLexer bin(CTextLexer::EXTENDED);
    size_t tokens = 0;
    for (auto _ : state) {
        source.Rewind();
        CIStream stream;
        stream.OpenSource("bench", &source, binarized ? static_cast<CLexer*>(&bin) : &text, binarized);
        for (CToken token = stream.NextToken(); token.kind != TK_EOF; token = stream.NextToken()) {
            token.Clear();
            ++tokens;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
    state.counters["stream bytes"] = double(bytes.size());
}

void BM_ReadTextTokenStream(benchmark::State& state) { ReadStream(state, 0); }

void BM_ReadTextWithStbCLexer(benchmark::State& state)
{
    std::vector<uint8_t> bytes = MakeStream(0);
    std::vector<char> text(bytes.begin(), bytes.end());
    char store[1024];
    size_t tokens = 0;
    for (auto _ : state) {
        stb_lexer lexer;
        stb_c_lexer_init(&lexer, text.data(), text.data() + text.size(), store, sizeof(store));
        while (stb_c_lexer_get_token(&lexer)) {
            benchmark::DoNotOptimize(lexer.token);
            ++tokens;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}
void BM_ReadBinarizedTokenStream(benchmark::State& state) { ReadStream(state, 1); }

} // namespace

BENCHMARK(BM_ReadTextTokenStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextWithStbCLexer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinarizedTokenStream)->Unit(benchmark::kMillisecond);
