/*
 * Runs a caller's writer or reader over a stream kept in memory, so that tests can pass saved data
 * around as plain strings. The binary flag picks the form and has to be the same for writing a
 * string and reading it back. Bytes() builds its geometry body through WriteBytes, and ReadBytes
 * takes such a string as input.
 */
#include "lmap_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <vector>

namespace lmap_test {

std::string WriteBytes(const std::function<int(COStream*)>& writer, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    // A failing writer gives an empty string, whatever it had written before.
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
    // -1 keeps a stream that would not open apart from a reader's own answer of 0.
    if (!in.OpenSource("lmap", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary))
        return -1;
    return reader(&in);
}

std::string t_geometry_body::Bytes() const
{
    return lmap_test::WriteBytes(
        [&](COStream* out) {
            std::vector<uint8_t> vertex_bytes(size_t(vertex_size) * size_t(vertices));
            for (size_t i = 0; i < vertex_bytes.size(); ++i)
                vertex_bytes[i] = uint8_t(i * 7 + 1);
            std::vector<uint8_t> index_bytes(size_t(2 * indices));
            for (int i = 0; i < indices; ++i) {
                // With 64 vertices, index 70 holds 70 - 64 = 6.
                const uint16_t index = (i == 5 && bad_index) ? bad_index : uint16_t(i % kVertices);
                index_bytes[size_t(2 * i)] = uint8_t(index & 0xFF);
                index_bytes[size_t(2 * i + 1)] = uint8_t(index >> 8);
            }
            out->WriteInt(1);
            out->WriteInt(1);
            out->WriteInt(1);
            out->WriteInt(vertices);
            out->WriteInt(indices);
            out->WriteInt(vertices);
            out->WriteInt(int32_t(format));
            out->WriteInt(byte_count >= 0 ? byte_count : int(vertex_bytes.size()));
            // The byte count above still names the whole block: a cut of 40 leaves 2008 of the
            // 2048 bytes announced.
            out->WriteBytes(vertex_bytes.data(), int(vertex_bytes.size()) - cut);
            if (cut)
                return 1;
            out->WriteInt(indices);
            out->WriteInt(2 * indices);
            out->WriteBytes(index_bytes.data(), int(index_bytes.size()));
            return 1;
        },
        1);
}

}  // namespace lmap_test
