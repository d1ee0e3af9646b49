// Arbitrary bytes mounted as a ".dat" archive; every member is opened and
// read to its end, with seeks and tells on the way.
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/filesystem/zip_file_system.h"

#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemoryFile file(data, size);
    auto zip = new CZIPFileSystem(nullptr, "");
    if (!zip->Init(file.Path().c_str())) {
        delete zip;
        return 0;
    }
    CMultiFileSystem multi(nullptr);
    multi.Mount(zip);
    uint8_t buffer[4096];
    for (const auto& [key, member] : zip->GetMembers()) {
        FSHandle handle = multi.Open(key.c_str(), "rb");
        if (!handle)
            continue;
        multi.Size(handle);
        while (multi.Read(buffer, 1, sizeof(buffer), handle) > 0) {
        }
        multi.Tell(handle);
        multi.Seek(handle, 1, 0);
        multi.Read(buffer, 1, 16, handle);
        multi.Rewind(handle);
        multi.Close(handle);
    }
    CNameList names;
    multi.FindFiles("*", names, 0);
    return 0;
}
