// Fixture of the actuator tests: a test scene over a plug-in context (its physics manager made),
// geometry nodes that carry a physics object, a test kind of the actuator base that records what
// the base calls, and the block of a node as text.
#pragma once

#include "quorv_fixture.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "quorv/actuators/actuator2.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/subdivision/scene_queries.h"
#include "support/scene/test_scene.h"

#include <string>
#include <vector>

namespace quorv_test {

// A geometry node whose physics object is the one it is given (not owned).
class CBodyNode : public CGeometryNode {
public:
    explicit CBodyNode(CScene* scene) : CGeometryNode(scene) {}
    ~CBodyNode() override { NotifyDestroyed(); }
    CBaseObject* GetPhysObject() override { return m_phys; }
    int GetLocalBounds(Vec3* min, Vec3* max) override { return CSceneObject::GetLocalBounds(min, max); }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }

    CBaseObject* m_phys = nullptr;
};

// A kind of the base that records its calls: its points, its step calls and hits, its rebuilds.
class CTestActuator : public CActuator2 {
public:
    explicit CTestActuator(CScene* scene) : CActuator2(scene) {}
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    int Rebuild(int flag) override
    {
        rebuilds.push_back(flag);
        return 1;
    }
    int Activate() override { return activate_answer; }
    void DrawKindDebug(CRendDevice*) override {}
    int GetPointCount() override { return int(points.size()); }
    void GetPointTM(int index, Matrix44* out) override
    {
        out->SetIdentity();
        out->SetTranslation(points[size_t(index)]);
    }
    int SetPointTM(int, const Matrix44&) override { return 0; }
    int GetPointEnd(int) override { return -1; }
    void OnPreStep(float dt) override { pre_steps.push_back(dt); }
    void OnPostStep(float dt) override { post_steps.push_back(dt); }
    int LastSubStepOnly() override { return last_only; }
    void ApplyHit(const Vec3& point, const Vec3& direction, float strength) override
    {
        hits.push_back({point, direction, strength});
    }

    struct t_hit {
        Vec3 point, direction;
        float strength;
    };
    std::vector<Vec3> points;
    std::vector<int> rebuilds;
    std::vector<float> pre_steps, post_steps;
    std::vector<t_hit> hits;
    int activate_answer = 1;
    int last_only = 1;
};

class QuorvActuatorTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        // The scene-object records carry data-extension records: a service without definitions.
        m_dde = std::make_unique<CDDE_Server>(nullptr);
        m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_dde_messages);
        SetDDERecordService(m_records.get());
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_ctx.reset(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
        m_scene = std::make_unique<scene_support::CTestScene>();
        m_scene->m_sim_ctx = m_ctx.get();
        TakeLines();
    }
    void TearDown() override
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it)
            delete *it;
        m_made.clear();
        m_scene.reset();
        m_ctx.reset();
        m_engine.reset();
        SetDDERecordService(nullptr);
        m_records.reset();
        m_dde.reset();
        LoggingTest::TearDown();
    }
    // A new object of the scene, named (null: unnamed) and stored when named; deleted by TearDown.
    template <typename TObject>
    TObject* Make(const char* name = nullptr)
    {
        TObject* object = NewSceneObject<TObject>(m_scene.get());
        if (name) {
            object->SetName(name);
            m_scene->Store(object);
        }
        m_made.push_back(object);
        return object;
    }
    // A geometry node placed at the position carrying a physics object.
    CBodyNode* Node(const char* name, const Vec3& at, CBaseObject* phys = nullptr)
    {
        CBodyNode* node = Make<CBodyNode>(name);
        node->SetLocalTM(Placement(1, 0, at), 0);
        node->m_phys = phys;
        return node;
    }
    // A driven box (mass 1, half extent 1) of the context at the position, owned by the node.
    CQuorvRBody* Crate(CBodyNode* node)
    {
        auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
        body->SetMass(1.0f);
        body->SetPrimitiveBox(Vec3(1, 1, 1));
        body->SetWorldTM(node->GetWorldTM());
        body->m_owner = node;
        node->m_phys = body;
        return body;
    }
    // The node's block as text (the factory name line when given).
    static std::string Block(CActuator2& node, const char* factory_name = nullptr)
    {
        COStreamMem out;
        out.SetMode(0, &g_TextLexer);
        EXPECT_EQ(node.WriteBlock(&out, factory_name), 1);
        return Text(out);
    }
    // What a node's scene writer wrote (WriteRecord), in the form asked.
    static std::string Record(CSceneObject& node, int binary = 0)
    {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        EXPECT_EQ(node.WriteRecord(&out), 1);
        return Text(out);
    }
    static std::string Text(COStreamMem& out)
    {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    // The block of a node up to its first key ("{", the version and the scene-object record).
    static std::string Head(CActuator2& node)
    {
        const std::string block = Block(node);
        return block.substr(0, block.rfind("\n0 ") + 1);
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CQuorvSimCtx> m_ctx;
    std::unique_ptr<CDDE_Server> m_dde;
    CBaseObject m_dde_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<CSceneObject*> m_made;
};

} // namespace quorv_test
