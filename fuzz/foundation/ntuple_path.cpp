// Splits arbitrary texts as configuration paths and formats them through the
// wide formatter: neither may read or write out of bounds.
#include "foundation/ntuple/ntuple.h"
#include "foundation/strings/crc32.h"
#include "foundation/strings/wide_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CNTuple::t_item* items = nullptr;
    if (CNTuple* tuple = CNTuple::FromPath(text.c_str(), &items)) {
        for (int32_t i = 0; i < tuple->GetSize(); ++i) {
            const char* element = nullptr;
            if (tuple->GetString(i, &element))
                NameCrc(element);
        }
        CNTuple::DestroyPath(tuple, items);
    }

    // The same bytes as a 16-bit format without arguments: only conversions that take none are safe to
    // fuzz, so every '%' is doubled or followed by a literal.
    std::u16string format;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        format += c;
        if (c == u'%')
            format += u'%';
    }
    char16_t buffer[64];
    FormatW(buffer, 64, format.c_str());
    WideToCp1252(buffer);
    WideToUtf8(buffer);
    return 0;
}
