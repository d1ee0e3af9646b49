// The world the model fuzz targets load in: a started quiet kernel, an
// in-memory file system mounted in a multi file system, the mesh tests' core
// with a small recording device, an animation engine over the files, and the
// factories of the sequencer and the two device mesh classes. The handle tables
// of animation objects and meshes and the shared pose buffer of the graphs are
// kept, not made afresh for each input's objects. Made once per process and
// kept to its end.
#pragma once

#include "../core/quiet_kernel.h"
#include "../foundation/kept_handle_table.h"
#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/manim_buffer.h"
#include "anim/meta_sequencer.h"
#include "core/server/core_factory.h"
#include "foundation/filesystem/multi_file_system.h"
#include "mesh/hom_device_fixture.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "support/memory_file_system.h"
#include "support/mesh/shader_table_core.h"

struct t_anim_fuzz_world {
    CMemoryFileSystem* memory = new CMemoryFileSystem;
    CMultiFileSystem files{nullptr};
    CShaderTableCore* shaders = nullptr;
    mesh_test::CHOMRecordingDevice* device = nullptr;
    CAnimEngine* engine = nullptr;
};

inline t_anim_fuzz_world& AnimFuzzWorld()
{
    static t_anim_fuzz_world* world = [] {
        StartQuietKernel();
        KeepHandleTable(g_anim_object_family, CAnimObject::kHandleSlots);
        KeepHandleTable(g_mesh_family, CMesh::kHandleSlots);
        CManimBuffer::AddUser();
        auto* made = new t_anim_fuzz_world;
        made->files.Mount(made->memory);
        made->shaders = new CShaderTableCore;
        CEngineCore* core = made->shaders->Core();
        made->device = new mesh_test::CHOMRecordingDevice(core);
        made->device->Init(64, 64, 0, 0, nullptr, nullptr);
        made->shaders->SetRenderDevice(made->device);
        made->engine = new CAnimEngine(&made->files);
        made->shaders->SetAnimEngine(made->engine);
        made->shaders->SetFileSystem(&made->files);
        RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); });
        RegisterCoreFactory(core, "d3dmesh", [core] { return new CD3DTMesh(core); });
        RegisterCoreFactory(core, "dmesh", [core] { return new CDMesh(core); });
        return made;
    }();
    return *world;
}

// Forgets what the world noted of the last input (the device's journal, the shader names asked
// for), so that an input leaves no more allocated than it found; called at the end of each input.
inline void EndAnimFuzzInput()
{
    t_anim_fuzz_world& world = AnimFuzzWorld();
    world.device->ClearJournal();
    world.shaders->ClearLoadedNames();
}
