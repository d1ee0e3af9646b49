// Collision trees over arbitrary primitives: every float of every record comes
// from the input bit for bit (NaN, infinities and huge values included), the
// kinds include codes without a bound rule. A build must end, answer 1 or 0,
// and a built tree must serialise into exactly the words it announced and hold
// every record once when walked with ReadTreeNode.
//
// Input: byte 0 the bucket size, byte 1 a size limit in tenths (0: none), then
// per record one byte choosing its code and the code's floats (4 bytes each,
// little-endian).
#include "collide/prim_types.h"
#include "collide/tree/tree_builder.h"
#include "collide/tree/tree_node_reader.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

constexpr int kCodes[] = {PRIM_CAPSULE, PRIM_CYLINDER, PRIM_SPHERE,  PRIM_AABB, PRIM_OBB,  PRIM_TRIANGLE,
                          PRIM_CONE,    PRIM_ELLIPSOID, PRIM_WALL,   PRIM_POINT, PRIM_SEGMENT, PRIM_OBB_ROWS,
                          0,            37,             44,          99};
constexpr int kMaxRecords = 300;

void Fail(const char* what)
{
    fprintf(stderr, "tree builder: %s\n", what);
    abort();
}

// Walks the node at `node` (its size word checked against `end`) and counts the record tags seen.
void Walk(const int32_t* node, const int32_t* end, std::vector<int>& seen)
{
    if (node[0] == 0 || node + std::abs(node[0]) != end)
        Fail("a node's size word does not reach its end");
    int32_t code, trailing;
    const int32_t* data;
    const int32_t* next = ReadTreeNode(node, &code, &data, &trailing);
    if (code != PrimCodeWord(PRIM_AABB, 1) || next != node + 9)
        Fail("a node without its box header");
    if (node[0] > 0) {
        const int32_t* second = next + std::abs(next[0]);
        if (next[0] == 0 || second >= end)
            Fail("an inner node without its second child");
        Walk(next, second, seen);
        Walk(second, end, seen);
        return;
    }
    for (const int32_t* record = next; record < end; record = NextPrimitiveRecord(record)) {
        const int32_t tag = record[1 + PrimRecordFloatCount(record[0])];
        if (tag < 0 || size_t(tag) >= seen.size())
            Fail("a record that is not one of the input");
        ++seen[size_t(tag)];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int bucket = data[0] % 32;
    const float size_limit = data[1] ? float(data[1]) * 0.1f : -1.0f;
    std::vector<int32_t> records;
    int count = 0;
    for (size_t at = 2; at < size && count < kMaxRecords; ++count) {
        const int code = kCodes[data[at++] % std::size(kCodes)];
        records.push_back(PrimCodeWord(code, 2));
        for (int i = 0; i < PrimRecordFloatCount(code); ++i) {
            uint8_t bytes[4] = {};
            for (uint8_t& byte : bytes)
                byte = at < size ? data[at++] : 0;
            records.push_back(int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                      uint32_t(bytes[3]) << 24));
        }
        records.push_back(count);  // the tag
        records.push_back(1 << (count % 31));
    }

    CTreeBuilder builder;
    const int built = builder.Build(records.data(), count, -1, size_limit);
    if (built != 0 && built != 1)
        Fail("a build answered neither 1 nor 0");
    const int words = builder.GetSerializedSize(records.data(), bucket);
    if (!built && words != -1)
        Fail("a failed build left a tree");
    if (words < 0) {
        if (built && size_limit < 0.0f)
            Fail("a build without a size limit left no tree");
        return 0;  // no input, a failed build or a forest
    }
    std::vector<int32_t> out(size_t(words) + 1, 0x5a5a5a5a);
    if (builder.Serialize(records.data(), out.data(), bucket) != words || out[size_t(words)] != 0x5a5a5a5a)
        Fail("the tree wrote other than the words it announced");
    std::vector<int> seen(size_t(count), 0);
    Walk(out.data(), out.data() + words, seen);
    for (int times : seen) {
        if (times != 1)
            Fail("a record is not in the tree exactly once");
    }
    return 0;
}
