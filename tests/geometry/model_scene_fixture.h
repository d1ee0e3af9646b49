// Fixture of the model node tests: the animated-object tests' core with a
// model cache and a bare test scene the model nodes are made in.
#pragma once

#include "anim/anim_object_fixture.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/model_cache.h"
#include "support/geometry/lmap_streams.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <vector>

namespace geometry_test {

class ModelSceneTest : public anim_test::AnimObjectTest {
protected:
    void SetUp() override
    {
        AnimObjectTest::SetUp();
        m_cache = std::make_unique<CModelCache>(Core());
        m_shaders->SetModelCache(m_cache.get());
        m_scene = std::make_unique<scene_support::CTestScene>(Core());
    }
    void TearDown() override
    {
        ReleaseModels();
        AnimObjectTest::TearDown();
    }
    // Frees the nodes, the scene and the cache, in that order.
    void ReleaseModels()
    {
        m_nodes.clear();
        m_scene.reset();
        m_shaders->SetModelCache(nullptr);
        m_cache.reset();
    }
    // A new model node of the scene, kept until ReleaseModels.
    CAnimModel* NewModel()
    {
        m_nodes.emplace_back(NewSceneObject<CAnimModel>(m_scene.get()));
        return m_nodes.back().get();
    }

    std::unique_ptr<CModelCache> m_cache;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CAnimModel>> m_nodes;
};

// The same with a data-extension record service, for the tests that read and write scene
// records (object records carry data-extension records: a server without definitions serves them,
// or one with the definitions a test writes).
class ModelRecordsTest : public ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        m_dde = std::make_unique<CDDE_Server>(m_files.get());
        if (WriteDefinitions()) {
            ASSERT_TRUE(m_dde->LoadDefinitions(kDDEDefinitionPattern));
        }
        ASSERT_TRUE(m_dde->Link());
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_dde_messages);
        SetDDERecordService(m_records.get());
    }
    void TearDown() override
    {
        m_nodes.clear();
        m_scene.reset();
        SetDDERecordService(nullptr);
        m_records.reset();
        m_dde.reset();
        ModelSceneTest::TearDown();
    }
    // Writes data-extension definitions under DATA\DDE for the server to load → true; none by
    // default (false).
    virtual bool WriteDefinitions() { return false; }
    // Reads the record's text (binary 1: its binarized tokens) into the node as the scene reads its
    // objects, under the scene file's version → Init's answer.
    static int Read(CSceneObject* node, const std::string& text, int binary)
    {
        return lmap_test::ReadBytes(binary ? scene_support::BinarizedSceneText(text) : text, binary, [node](CIStream* in) {
            in->PushVersion(CScene::kWrittenVersion);
            const int read = node->Init(in);
            in->PopVersion();
            return read;
        });
    }
    // The node's record as text.
    static std::string Written(CSceneObject* node)
    {
        return lmap_test::WriteBytes([node](COStream* out) { return node->WriteRecord(out); }, 0);
    }

    CBaseObject m_dde_messages;
    std::unique_ptr<CDDE_Server> m_dde;
    std::unique_ptr<CDDE_RecordService> m_records;
};

}  // namespace geometry_test
