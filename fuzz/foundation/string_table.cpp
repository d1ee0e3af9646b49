// Arbitrary bytes loaded as a string-table file; the table then writes its
// character set and answers look-ups.
#include "foundation/values/string_table.h"

#include "memory_file.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryFile input(data, size);
    CStringTable table;
    table.Load(input.Path().c_str());
    std::vector<std::string> keys;
    table.GetKeys(keys);
    for (const std::string& key : keys) {
        table.Lookup(key.c_str(), 1);
        table.GetAnnotation(key.c_str(), "size");
    }
    CMemoryFile output(nullptr, 0);
    table.GenerateCharset(output.Path().c_str());
    table.GetMemoryUsage();
    return 0;
}
