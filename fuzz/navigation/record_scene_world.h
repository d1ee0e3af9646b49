// The world the navigation fuzz targets read their blocks in: the data-extension record service
// (no extensions) that scene-object records read through, and a bare test scene, optionally on a
// simulation context. Made once per process. One scene object lives as long as the world: the
// handle table of scene objects goes with the last of them, and making it afresh for every input
// would cost more than the read.
#pragma once

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "scene/object/helper_object.h"
#include "support/scene/test_scene.h"

#include <cstdlib>
#include <memory>

struct t_record_scene_world {
    CDDE_Server extensions{nullptr};
    CBaseObject messages;
    std::unique_ptr<CDDE_RecordService> records;
    scene_support::CTestScene scene;
    std::unique_ptr<CSceneObject> keeper;

    // sim_ctx (not owned, may be null) must outlive the world.
    explicit t_record_scene_world(CPhysSimCtx* sim_ctx = nullptr)
    {
        if (!extensions.Link())
            std::abort();
        records = std::make_unique<CDDE_RecordService>(extensions, messages);
        SetDDERecordService(records.get());
        scene.m_sim_ctx = sim_ctx;
        keeper.reset(NewSceneObject<CHelperObject>(&scene));
    }
};
