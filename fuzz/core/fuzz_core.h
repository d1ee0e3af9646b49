// What the definition-file fuzz targets share: a core without start-up whose
// layered file system reads a data folder, and a test of whether the fuzzed
// bytes name a text themselves.
#pragma once

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class CFuzzCore : public CEngineCore {
public:
    explicit CFuzzCore(const std::string& root)
    {
        m_file_system = new CMultiFileSystem(this);
        m_file_system->Init((root + "/").c_str());
    }
};

// True when the bytes hold the text, letter case ignored.
inline bool FuzzBytesMention(const uint8_t* data, size_t size, const char* text)
{
    const size_t length = strlen(text);
    for (size_t i = 0; i + length <= size; ++i) {
        if (strncasecmp(reinterpret_cast<const char*>(data + i), text, length) == 0)
            return true;
    }
    return false;
}
