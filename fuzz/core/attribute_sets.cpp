// Arbitrary bytes read as an attribute set, in the text form and in the
// binarized form, into a set that already holds every kind of attribute.
// Whatever was read is written in the same form; that output must read back
// into a fresh set whose output is the same bytes.
#include "core/core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "quiet_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void FillEveryKind(CAttributeSet& set)
{
    set.AddInt("Render core\\xres", 1024, 32, 4096);
    set.AddFloat("Soundsystem\\volume", 1.0f, 0.0f, 1.0f);
    set.AddString("Data\\alternate datapath", "D:\\alt\\");
    set.AddColor("Editor\\Colors\\links", 0x000000FF);
    set.AddEnum("Editor\\mode", "CModes", 2);
    set.AddStrEnum("Editor\\Tools\\tool", "CTools", "brush");
    set.AddBool("Debug\\disable logging", 0);
}

bool Read(CAttributeSet& set, const void* data, size_t size, int binary)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("fuzz", &source, nullptr, binary);
    return set.Read(&stream);
}

std::string Write(CAttributeSet& set, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    if (!set.Write(&out, 0))
        abort();
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

void RoundTrip(const uint8_t* data, size_t size, int binary)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    FillEveryKind(set);
    Read(set, data, size, binary);
    std::string first = Write(set, binary);
    CAttributeSet fresh(nullptr, nullptr, nullptr, 0);
    if (!Read(fresh, first.data(), first.size(), binary))
        abort();
    if (Write(fresh, binary) != first)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    RoundTrip(data, size, 0);
    RoundTrip(data, size, 1);
    return 0;
}
