// Arbitrary bytes to the text lexer (both configurations) and to the
// binarized reader; the text tokens written binarized must read back the
// same; the bytes read as a serialised object and as a memory file fail
// cleanly or succeed, never crash.
#include "foundation/io/bin_lexer.h"
#include "foundation/io/file_mem.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct t_plain {
    int kind;
    int32_t i;
    double d;
    std::string text;
    bool operator==(const t_plain& o) const
    {
        return kind == o.kind && i == o.i && text == o.text && (d == o.d || (d != d && o.d != o.d));
    }
};

std::vector<t_plain> ReadAll(CLexer& lexer, const uint8_t* data, size_t size)
{
    CSourceMem source;
    source.SetData(data, size);
    lexer.SetSource(&source);
    std::vector<t_plain> tokens;
    for (CToken token = lexer.NextToken(); token.kind != TK_EOF; token = lexer.NextToken()) {
        t_plain plain{token.kind, token.kind == TK_INTEGER ? token.value.i : 0,
                      token.kind == TK_REAL || token.kind == TK_REALD ? token.value.d : 0.0,
                      token.text ? token.text : ""};
        tokens.push_back(plain);
        token.Clear();
    }
    lexer.SetSource(nullptr);
    return tokens;
}

// Writes text-lexer tokens in the binarized form (REAL as REALD, so the value stays exact).
void WriteBinarized(const std::vector<t_plain>& tokens, COStreamMem& out)
{
    for (const t_plain& t : tokens) {
        switch (t.kind) {
        case TK_INTEGER: out.WriteInt(t.i); break;
        case TK_REAL: out.WriteDouble(t.d); break;
        case TK_STRING: out.WriteString(t.text.c_str()); break;
        case TK_IDENTIFIER: out.WriteIdentifier(t.text.c_str()); break;
        case TK_LBRACE: out.Printf("{"); break;
        case TK_RBRACE: out.Printf("}"); break;
        default: out.Printf("%s", TokenKindName(t.kind) ? TokenKindName(t.kind) : "-x"); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (CTextLexer::EConfig config : {CTextLexer::BASIC, CTextLexer::EXTENDED}) {
        CTextLexer text(config);
        std::vector<t_plain> tokens = ReadAll(text, data, size);

        // The tokens of the basic configuration without the byte 255 round-trip through the binarized form.
        std::vector<t_plain> known;
        for (const t_plain& t : tokens) {
            if (t.kind != TK_UNKNOWN && t.kind <= TK_RBRACE)
                known.push_back(t);
        }
        CTextLexer printer(CTextLexer::EXTENDED);
        COStreamMem out;
        out.SetMode(1, &printer);
        WriteBinarized(known, out);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        CBinLexer reader(CTextLexer::EXTENDED);
        std::vector<t_plain> back = ReadAll(reader, bytes, length);
        for (t_plain& t : known) {
            if (t.kind == TK_REAL)
                t.kind = TK_REALD;
        }
        if (!(back == known))
            abort();

        CBinLexer bin(config);
        ReadAll(bin, data, size);
    }

    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    CBinLexer bin(CTextLexer::EXTENDED);
    stream.OpenSource("fuzz", &source, &bin, 1);
    CFileMem file;
    file.Read(&stream, nullptr);
    source.Rewind();
    CBaseObject object;
    object.Read(&stream, nullptr);
    return 0;
}
