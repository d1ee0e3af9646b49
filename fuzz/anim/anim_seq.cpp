// Arbitrary bytes as a sequence file, once as "fuzz.anim" (text) and once as
// "fuzz.anim_bin" (binarized), with the same bytes as the ".anim_cfg" beside
// them, loaded through the animation engine over an in-memory file system.
// A sequence that loads is sampled at a few times in every play mode.
#include "../core/quiet_kernel.h"
#include "anim/anim_engine.h"
#include "anim/anim_sequence.h"
#include "foundation/filesystem/multi_file_system.h"
#include "support/memory_file_system.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct t_setup {
    CMemoryFileSystem* memory = new CMemoryFileSystem;
    CMultiFileSystem files{nullptr};
    CAnimEngine* engine = nullptr;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        auto* made = new t_setup;
        made->files.Mount(made->memory);
        made->engine = new CAnimEngine(&made->files);
        return made;
    }();
    return *setup;
}

void LoadAndSample(const char* name)
{
    CAnimSequence* sequence = Setup().engine->GetSequence(name);
    if (!sequence)
        return;
    for (int32_t i = 0; i < sequence->GetNumNodes(); ++i)
        for (float time : {-1.0f, 0.0f, 0.37f, 2.5f, 1e6f})
            for (int32_t mode = 0; mode <= 6; ++mode) {
                Vec3 pos, scale;
                Quat rot;
                sequence->SampleNode(sequence->GetNode(i), time, &pos, &rot, &scale, mode);
            }
    (void)sequence->GetDuration();
    (void)sequence->GetNumFrames();
    ReleaseAndDelete(sequence);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_setup& setup = Setup();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    setup.memory->SetFile("DATA\\MODELS\\ANIMATIONS\\fuzz.anim", bytes);
    setup.memory->SetFile("DATA\\MODELS\\ANIMATIONS\\fuzz.anim_bin", bytes);
    setup.memory->SetFile("DATA\\MODELS\\ANIMATIONS\\fuzz.anim_cfg", bytes);
    LoadAndSample("fuzz.anim");
    LoadAndSample("fuzz.anim_bin");
    return 0;
}
