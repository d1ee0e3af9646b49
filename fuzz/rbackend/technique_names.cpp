// Feeds arbitrary strings to ParseTechniqueName. Whatever the text, the
// answer is 1 exactly when an id is positive, the ids stay in their tables'
// ranges, and nothing is read past the string or a part's limit.
#include "rbackend/tech/tech_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    int lightmap = -1, maps = -1, detail = -1, lighting = -1;
    const int result = ParseTechniqueName(name.c_str(), &lightmap, &maps, &detail, &lighting);
    const bool any = lightmap > 0 || maps > 0 || detail > 0 || lighting > 0;
    if (result != (any ? 1 : 0) || lightmap < 0 || lightmap > 4 || maps < 0 || maps > 6 || detail < 0 ||
        detail > 3 || lighting < 0 || lighting > 41)
        std::abort();
    TechniqueKey(lightmap, maps, detail, lighting);
    return 0;
}
