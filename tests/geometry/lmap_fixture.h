// The light-map tests' streams: token bodies written into memory and read
// back from it, in the binarized form (as "lm_geometry.dat") or as text (as
// scene records).
#pragma once

#include <functional>
#include <string>

class CIStream;
class COStream;

namespace lmap_test {

// What the writer put into a memory stream (binarized or text).
std::string WriteBytes(const std::function<int(COStream*)>& writer, int binary);
// The reader's result over the bytes (binarized or text).
int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& reader);

}  // namespace lmap_test
