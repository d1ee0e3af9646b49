#include "lmap_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

namespace lmap_test {

std::string WriteBytes(const std::function<int(COStream*)>& writer, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    if (!writer(&out))
        return {};
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& reader)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    if (!in.OpenSource("lmap", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return -1;
    return reader(&in);
}

}  // namespace lmap_test
