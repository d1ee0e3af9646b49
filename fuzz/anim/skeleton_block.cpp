// Arbitrary bytes as a sequencer block, as text and as a binarized token
// stream, read by a sequencer of an engine without files; a block that loads
// is evaluated once (AccessMatrixCache and the skinning matrices) and copied.
#include "../core/quiet_kernel.h"
#include "anim/anim_engine.h"
#include "anim/anim_sequencer.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"

#include <cstddef>
#include <cstdint>

namespace {

CAnimEngine* Engine()
{
    static CAnimEngine* engine = [] {
        StartQuietKernel();
        return new CAnimEngine(static_cast<CMultiFileSystem*>(nullptr));
    }();
    return engine;
}

void ReadBlock(const uint8_t* data, size_t size, int binarized)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\fuzz.mdl", &source, nullptr, binarized);
    CAnimSequencer sequencer(Engine());
    if (!sequencer.Load(&stream))
        return;
    sequencer.AccessMatrixCache(1);
    sequencer.UpdateBones();
    CAnimSequencer copy(Engine());
    sequencer.CopyTo(&copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadBlock(data, size, 0);
    ReadBlock(data, size, 1);
    return 0;
}
