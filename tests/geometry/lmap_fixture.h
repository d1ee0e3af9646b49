// The light-map tests' streams: token bodies written into memory and read
// back from it, in the binarized form (as "lm_geometry.dat") or as text (as
// scene records); and a "lm_geometry.dat" body of small chunks for a manager
// of kVertices and kIndices a chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CIStream;
class COStream;

namespace lmap_test {

constexpr int kVertices = 64;
constexpr int kIndices = 192;

// A body of one vertex chunk in the format (byte i of the block is i x 7 + 1) and one index chunk
// (index i is i modulo kVertices); its parts can be broken on purpose.
struct t_geometry_body {
    uint32_t format = 0xC09;
    int vertex_size = 32;
    int vertices = kVertices, indices = kIndices;
    int byte_count = -1;     // -1: vertex size x vertices
    int cut = 0;             // bytes left out of the vertex block (the body ends there)
    uint16_t bad_index = 0;  // non-zero: written as index 5

    std::string Bytes() const;
};

// What the writer put into a memory stream (binarized or text).
std::string WriteBytes(const std::function<int(COStream*)>& writer, int binary);
// The reader's result over the bytes (binarized or text).
int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& reader);

}  // namespace lmap_test
