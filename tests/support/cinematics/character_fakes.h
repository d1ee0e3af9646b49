// Fakes of what the character controllers reach in the game objects: a
// walker and a facial driver that record every call into a log the test owns
// (the log outlives them, so a test sees their deletion), a game whose
// simulation flag the test sets, an agent game object that records its
// own-control flag, and an animated model built without files. The hooks of
// the scene animation are set to make these fakes by CCharacterHooks for its
// lifetime.
#pragma once

#include "anim/biped.h"
#include "cinematics/cinematics_imports.h"
#include "core/core_imports.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "game/game_base_fixture.h"
#include "geometry/model/anim_model.h"

#include <memory>
#include <string>
#include <vector>

namespace cine_support {

// What the walkers made by the hook were told, in order; the values set last.
struct t_walker_log {
    std::vector<std::string> calls;  // the operation names, in call order
    int made = 0, alive = 0;
    int init_result = 1;             // what Init answers
    float distance = 0.0f, turn = 0.0f, crouch = 0.0f, walkrun = 0.0f, clock = -1.0f, update_time = -1.0f;
    Vec3 velocity, acceleration;
    Matrix44 update_matrix;
    int32_t weapon = -1;
    std::vector<int32_t> manoeuvres, actions;
    int32_t look_enable = -1, aim_enable = -1;
    CSceneObject* look_object = nullptr;
    CSceneObject* aim_object = nullptr;
    Vec3 look_offset, aim_point;
    float look_time = 0.0f, aim_time = 0.0f, look_weights[3] = {};
    std::string idle_started;
    std::unique_ptr<CMAnimBipedCtx> biped;  // the context the walkers hand out (made by the hooks)
};

class CRecordingWalker : public ICharacterWalker {
public:
    explicit CRecordingWalker(t_walker_log* log);
    ~CRecordingWalker() override;
    int Init() override;
    void RestartBiped() override;
    void Update(float time, int flag, const Matrix44& matrix) override;
    void SetRemainingDistance(float distance) override;
    void SetTurnAngleOverride(float angle) override;
    void SetMoveVelocity(const Vec3& velocity) override;
    void SetMoveVelocity2(const Vec3& acceleration) override;
    void SetCrouch(float crouch) override;
    void SetWalkRun(float value) override;
    void SetWeaponKind(int32_t style) override;
    void SetBipedClock(float time) override;
    void RequestBipedAction(int32_t kind) override;
    void OpenActionWindow(int32_t action) override;
    int32_t PlayActionSpec(const char* name) override;
    void ReleaseAction(int32_t handle) override;
    void SelectIdle(int32_t index, int32_t flag) override;
    void BlendLookAt(int32_t enable, CSceneObject* object, const Vec3& offset, float blend_time,
                     const float weights[3]) override;
    void ChangeAimAt(int32_t enable, CSceneObject* object, const Vec3& point, float time) override;
    CMAnimBipedCtx* GetBipedCtx() override;

private:
    t_walker_log* m_log;
};

// What the facial drivers made by the hook were told.
struct t_facial_log {
    int made = 0, alive = 0, updates = 0;
    int load_result = 1;  // what Load answers
    float channels[16] = {};
    std::vector<std::string> sentences;
    struct t_eye {
        int32_t enable;
        CSceneObject* object;
        bool has_offset;
        Vec3 offset;
    };
    std::vector<t_eye> eyes;
};

class CRecordingFacial : public IFacialDriver {
public:
    explicit CRecordingFacial(t_facial_log* log);
    ~CRecordingFacial() override;
    int Load() override { return m_log->load_result; }
    void Update(float) override { ++m_log->updates; }
    void PlaySentence(const char* text, float weight) override;
    void SetFacialParam(int32_t channel, float value) override;
    float GetFacialParam(int32_t channel) override;
    void SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* offset) override;

private:
    t_facial_log* m_log;
};

// A game on the core's stack answering CGameIface; its simulation flag is the test's.
class CFlagGame : public CBaseObject, public CGameIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
    void ColoredPrintf(uint32_t, const char*, ...) override {}
    float GetGameTime() override { return 0.0f; }
    float GetTime() override { return 0.0f; }
    int IsSimulationRunning() override { return m_running; }
    int ScheduleGameEvent(float, int32_t, CEventTarget*, const void*, uint32_t) override { return 0; }
    CBaseObject* GetUIMgr() override { return nullptr; }
    int WantsFrameChecks() override { return 0; }
    int m_running = 0;
};

// An agent game object that records its own-control flag (-1 until set).
class CMotionAgent : public game_test::CTestGameObject, public CGameAgentIface {
public:
    using game_test::CTestGameObject::CTestGameObject;
    CGameAgentIface* GetAgent() override { return this; }
    float GetHeight() override { return 1.8f; }
    int GetRefPointMatrix(int32_t, Matrix44*) override { return 0; }
    float GetAgentTime() override { return 0.0f; }
    void SetMotionEnabled(int enabled) override { m_motion.push_back(enabled); }
    std::vector<int> m_motion;
};

// An animated object made in place of a model file: no meshes, the skeleton of that name whose
// root node is given in the skeleton block's text form ({ "name" id m0 .. m11 child-count
// children }), and the sequencer the core's "anim_sequencer" factory makes (the core needs an
// animation engine) → the object, or null when the text does not read.
std::unique_ptr<CAnimObject> MakeBoneObject(CEngineCore* core, const std::string& skeleton, const std::string& root);

// An animated model whose model is made by MakeBoneObject.
class CBoneModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    // Reads the one-bone model (bone "root") into the node → 1; 0 (no model) when it does not read.
    int Build();
    // Reads the model of that skeleton into the node → 1; 0 (no model) when it does not read.
    int Build(const std::string& skeleton, const std::string& root);
};

// Sets the scene animation hooks to make recording walkers into the log for its lifetime (walker
// and facial drivers as asked); restores an empty table afterwards.
class CCharacterHooks {
public:
    // Walkers into the walker log; facial drivers made into the facial log (none without), and
    // found is what find_facial answers (null: none, and then no find hook).
    explicit CCharacterHooks(t_walker_log* log, t_facial_log* facial = nullptr, IFacialDriver* found = nullptr);
    ~CCharacterHooks();
    CCharacterHooks(const CCharacterHooks&) = delete;
    CCharacterHooks& operator=(const CCharacterHooks&) = delete;
};

}  // namespace cine_support
