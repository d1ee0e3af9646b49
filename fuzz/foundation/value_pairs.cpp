// Arbitrary bytes read as a value-pair set through the extended text lexer
// (and through the binarized reader), then written back and read again.
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/values/value_pair.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    CTextLexer lexer(CTextLexer::EXTENDED);
    stream.OpenSource("fuzz", &source, &lexer, 0);
    CCIDValuePair set;
    set.ReadPairs(&stream);

    COStreamMem out;
    out.SetMode(0, nullptr);
    set.WritePairs(&out);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    CSourceMem again;
    again.SetData(bytes, length);
    stream.OpenSource("again", &again, &lexer, 0);
    CCIDValuePair back;
    back.ReadPairs(&stream);

    source.Rewind();
    CBinLexer bin(CTextLexer::EXTENDED);
    stream.OpenSource("fuzz", &source, &bin, 1);
    CCIDValuePair binarized;
    binarized.ReadPairs(&stream);
    return 0;
}
