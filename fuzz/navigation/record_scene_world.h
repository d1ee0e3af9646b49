// The world the navigation fuzz targets read their blocks in: the data-extension record service
// (of the definitions given, none by default) that scene-object records read through, and a bare
// test scene, optionally on a simulation context. Made once per process. One scene object lives as long as the world: the
// handle table of scene objects goes with the last of them, and making it afresh for every input
// would cost more than the read.
#pragma once

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "scene/object/helper_object.h"
#include "support/scene/test_scene.h"

#include <cstdlib>
#include <cstring>
#include <memory>

struct t_record_scene_world {
    CDDE_Server extensions{nullptr};
    CBaseObject messages;
    std::unique_ptr<CDDE_RecordService> records;
    scene_support::CTestScene scene;
    std::unique_ptr<CSceneObject> keeper;

    // sim_ctx (not owned, may be null) must outlive the world; definitions (may be null) is the
    // text of a data-extension definitions file.
    explicit t_record_scene_world(CPhysSimCtx* sim_ctx = nullptr, const char* definitions = nullptr)
    {
        if (definitions) {
            CSourceMem source;
            source.SetData(definitions, std::strlen(definitions));
            extensions.SetOpener([&source](const char*) {
                auto stream = std::make_unique<CIStream>();
                stream->OpenSource("definitions.dde", &source, nullptr, 0);
                return stream;
            });
            if (!extensions.ParseFile("definitions.dde"))
                std::abort();
            extensions.SetOpener(nullptr);
        }
        if (!extensions.Link())
            std::abort();
        records = std::make_unique<CDDE_RecordService>(extensions, messages);
        SetDDERecordService(records.get());
        scene.m_sim_ctx = sim_ctx;
        keeper.reset(NewSceneObject<CHelperObject>(&scene));
    }
};
