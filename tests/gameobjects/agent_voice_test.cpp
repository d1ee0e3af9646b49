// The agent's sounds with a recording sound system: voice lines at the head
// with their distances and cone, ending and refusing lines, the line
// following the head; which foot sounds a step plays and what it plays.
#include "model_fixture.h"
#include "support/cinematics/recording_sound.h"

#include "anim/biped.h"
#include "core/translator/resource_translator.h"
#include "foundation/math/matrix44.h"
#include "gameobjects/agent/agent.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

using cine_support::CRecordingSoundSystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// An agent whose motion mode the test sets, that records its foot sounds or answers a ground.
class CSteppingAgent : public CAgent {
public:
    using CAgent::CAgent;
    int GetMoveMode() override { return mode; }
    // With record_feet set only the choice of foot is noted. Cleared, the call goes on to the
    // agent's real sound, which then asks QueryFootGround below.
    void PlayFootSound(int left) override
    {
        if (record_feet)
            feet.push_back(left ? "L" : "R");
        else
            CAgent::PlayFootSound(left);
    }
    bool QueryFootGround(const Vec3& foot, t_foot_sound* out) override
    {
        // Noted before the answer, so a test can tell a foot that found no ground from one that
        // was never asked about. Without ground, out stays as the caller set it.
        queried.push_back(foot);
        if (!has_ground)
            return false;
        *out = ground;
        return true;
    }
    int mode = 1;
    bool record_feet = true;
    bool has_ground = false;
    t_foot_sound ground;
    std::vector<std::string> feet;
    std::vector<Vec3> queried;
};

// A call as the recording emitter writes it.
std::string Line(const char* what, const Vec3& v)
{
    char text[128];
    // %g keeps six significant digits, so positions compared through this text are equal to that
    // precision and not bit for bit.
    std::snprintf(text, sizeof(text), "%s %g %g %g", what, double(v.x), double(v.y), double(v.z));
    return text;
}

class AgentVoiceTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        // One shader is the name the agent falls back to, the other one a ground can name. Their
        // different waves show which of the two was played.
        fixture::WriteFile(m_root / "DATA/SOUNDS/feet.vsnd_def",
                           "player_foot_default { wave step.wav channel foot snd_3d }\nmud_step { wave mud.wav channel foot snd_3d }\n");
        m_translator = std::make_unique<CResourceTranslator>(m_engine.get());
        m_engine->m_translator = m_translator.get();
        m_sound = std::make_unique<CRecordingSoundSystem>(m_engine.get());
        // The kind decides what Say does with a name: 0 is a voice line and is played, 2 is a
        // shader. A name not listed here is unknown.
        m_sound->m_kinds = {{"hello", 0}, {"shader_x", 2}, {"file.wav", 1}};
        m_engine->m_sound = m_sound.get();
    }
    void TearDown() override
    {
        // The agents go first, while the engine still points to a sound system and a translator
        // they may use as they are destroyed. Each engine pointer is then cleared before its
        // object is freed, so it never dangles.
        DropObjects();
        m_engine->m_sound = nullptr;
        m_sound.reset();
        m_engine->m_translator = nullptr;
        m_translator.reset();
        ModelObjectTest::TearDown();
    }
    CSteppingAgent* Created()
    {
        auto* agent = MakeModel<CSteppingAgent>("soldier");
        EXPECT_EQ(agent->OnCreate(m_game.get()), 1);
        // Drops what creation logged, so a later TakeLines returns only the lines of the step
        // under test.
        TakeLines();
        return agent;
    }
    // Bone 1 is the head and bone 8 the left foot in the tests below. The position is read at the
    // time of the call, so call it after moving the agent.
    static Vec3 BonePosition(CAgent* agent, int bone)
    {
        Matrix44 tm;
        EXPECT_TRUE(agent->GetBoneTM(bone, &tm));
        return tm.GetTranslation();
    }
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<CRecordingSoundSystem> m_sound;
};

TEST_F(AgentVoiceTest, AVoiceLineStartsAtTheHeadWithTheDistancesOfItsLoudness)
{
    struct t_case {
        int loud;
        float min_dist, max_dist;
    };
    // Any positive loudness uses the second pair of distances and the rest the first: 5 behaves
    // like 1, and -2 like 0.
    const t_case cases[] = {{0, 40, 200}, {1, 80, 400}, {5, 80, 400}, {-2, 40, 200}};
    CSteppingAgent* agent = Created();
    const Vec3 head = BonePosition(agent, 1);
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.loud);
        // All cases share one agent, which may still be speaking from the case before. Clearing
        // the recorder makes the new line the only shot.
        m_sound->Reset();
        ASSERT_TRUE(agent->Say("hello", c.loud));
        ASSERT_EQ(m_sound->m_shots.size(), 1u);
        const auto& shot = m_sound->m_shots[0];
        EXPECT_EQ(shot.wave, m_sound->GetVoiceWavePath("hello"));
        EXPECT_EQ(shot.flags, 0x202u);
        EXPECT_EQ(shot.min_dist, c.min_dist);
        EXPECT_EQ(shot.max_dist, c.max_dist);
        EXPECT_EQ(shot.volume, 1.0f);
        EXPECT_NEAR(shot.position.x, head.x, 1e-4f);
        EXPECT_NEAR(shot.position.y, head.y, 1e-4f);
        EXPECT_NEAR(shot.position.z, head.z, 1e-4f);
        // The three cone globals as the recorder prints them: 1.0471977 and 3.141593 shortened to
        // six digits, and the gain.
        EXPECT_THAT(shot.calls, Contains("cone 1.0472 3.14159 0.6"));
        EXPECT_TRUE(agent->IsSpeaking());
    }
}

TEST_F(AgentVoiceTest, AnEmptyNameOrAnotherKindEndsTheLineAndAnUnknownNameChangesNothing)
{
    CSteppingAgent* agent = Created();
    ASSERT_TRUE(agent->Say("hello", 0));
    // The name is looked up before the current line is touched, so a mistyped name does not cut
    // off what is being said.
    EXPECT_FALSE(agent->Say("nobody_knows", 0));
    EXPECT_THAT(TakeLines(), HasSubstr("Cannot say \"nobody_knows\""));
    EXPECT_TRUE(agent->IsSpeaking());
    EXPECT_EQ(m_sound->m_shots.size(), 1u);

    // A shader name ends the line and starts no voice of its own.
    EXPECT_TRUE(agent->Say("shader_x", 1));
    EXPECT_FALSE(agent->IsSpeaking());
    EXPECT_EQ(m_sound->m_shots.size(), 1u);
    // The running voice has to be told to stop. Merely forgetting it would make IsSpeaking false
    // while the line played on.
    EXPECT_EQ(m_sound->m_shots[0].calls.back(), "stop");

    // The cast gives both list elements the same type; a bare nullptr would keep the compiler from
    // deducing one for the list.
    for (const char* end : {"", static_cast<const char*>(nullptr)}) {
        ASSERT_TRUE(agent->Say("hello", 0));
        ASSERT_TRUE(agent->IsSpeaking());
        EXPECT_TRUE(agent->Say(end, 0));
        EXPECT_FALSE(agent->IsSpeaking());
        EXPECT_EQ(m_sound->CountAlive(), 0);
    }
}

TEST_F(AgentVoiceTest, TheLineFollowsTheHeadUntilItEnds)
{
    CSteppingAgent* agent = Created();
    // Mode 0 plays no foot sounds, so the voice is the only shot and stays at index 0.
    agent->mode = 0;
    ASSERT_TRUE(agent->Say("hello", 0));
    Matrix44 placed;
    placed.SetIdentity();
    placed.SetTranslation(Vec3(30, 0, -12));
    agent->GetSceneObj()->SetLocalTM(placed, 0);
    agent->UpdateFootContacts(0.0f, 0.0f);
    // Four calls for each placement, so the second one begins at index 4 with its position.
    // BonePosition reads the head after the move, so the old place would not match.
    EXPECT_EQ(m_sound->m_shots[0].calls.size(), 8u);  // placed at the start and once again
    EXPECT_EQ(m_sound->m_shots[0].calls[4], Line("position", BonePosition(agent, 1)));

    // The sound system ends the shot here, not the agent, which must notice without an update. The
    // update that follows must cope with having no line to move.
    m_sound->Finish(0);
    EXPECT_FALSE(agent->IsSpeaking());
    agent->UpdateFootContacts(0.0f, 0.0f);
}

TEST_F(AgentVoiceTest, AFootThatNewlyTouchesWhileMovingPlaysItsSoundLeftFirst)
{
    struct t_case {
        int mode;
        int before[2];
        int now[2];
        const char* played;  // "" none
    };
    // Modes 1 and 2 play steps, 0 and 3 do not. Only a change from 0 to 1 counts, and one update
    // plays one foot at most: both feet landing together give "L" alone, while {1, 0} to {1, 1}
    // gives "R" because the left was already down.
    const t_case cases[] = {
        {1, {0, 0}, {1, 0}, "L"}, {2, {0, 0}, {0, 1}, "R"}, {1, {0, 0}, {1, 1}, "L"},
        {1, {1, 0}, {1, 1}, "R"}, {1, {1, 1}, {1, 1}, ""},  {0, {0, 0}, {1, 1}, ""},
        {3, {0, 0}, {1, 0}, ""},
    };
    CSteppingAgent* agent = Created();
    CMAnimBipedCtx* ctx = agent->GetBipedCtx();
    ASSERT_NE(ctx, nullptr);
    for (const t_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " now " << c.now[0] << c.now[1]);
        // The agent stores the foot flags only in a moving mode, so this first update runs in mode
        // 1 to make the before values its previous ones. It may play a step itself, which is why
        // feet is cleared afterwards.
        agent->mode = 1;
        ctx->m_locks[0].state = c.before[0];
        ctx->m_locks[1].state = c.before[1];
        agent->UpdateFootContacts(0.0f, 0.0f);
        agent->feet.clear();
        agent->mode = c.mode;
        ctx->m_locks[0].state = c.now[0];
        ctx->m_locks[1].state = c.now[1];
        agent->UpdateFootContacts(0.0f, 0.0f);
        // An empty string starts with its terminating zero, so no step is expected as an empty
        // vector and not as one empty entry.
        EXPECT_EQ(agent->feet, c.played[0] ? std::vector<std::string>{c.played} : std::vector<std::string>{});
    }
    // Outside the moving modes the previous flags stay: the step counts once moving again.
    agent->mode = 1;
    // Both feet are stored as up, then the left lands in mode 0, which plays nothing and stores
    // nothing. Back in mode 1 the agent still compares with 0, so the landing is played then.
    ctx->m_locks[0].state = 0;
    ctx->m_locks[1].state = 0;
    agent->UpdateFootContacts(0.0f, 0.0f);
    agent->mode = 0;
    ctx->m_locks[0].state = 1;
    agent->UpdateFootContacts(0.0f, 0.0f);
    agent->mode = 1;
    agent->feet.clear();
    agent->UpdateFootContacts(0.0f, 0.0f);
    EXPECT_THAT(agent->feet, ElementsAre("L"));
}

TEST_F(AgentVoiceTest, AFootSoundPlaysTheGroundsShaderOrTheDefaultAtTheFoot)
{
    CSteppingAgent* agent = Created();
    // From here the real foot sound runs. has_ground is still false, so the first step has to fall
    // back to the default shader.
    agent->record_feet = false;
    agent->PlayFootSound(1);
    ASSERT_EQ(m_sound->m_shots.size(), 1u);
    EXPECT_EQ(m_sound->m_shots[0].wave, "step.wav");
    ASSERT_EQ(agent->queried.size(), 1u);
    const Vec3 left_foot = BonePosition(agent, 8);
    EXPECT_EQ(agent->queried[0].x, left_foot.x);
    EXPECT_EQ(agent->queried[0].y, left_foot.y);

    // The neutral gains, scale 1 and offset 0, leave the volume of the default sound as it is.
    const CAgent::t_foot_sound defaults = agent->FootSoundAt(Vec3());
    EXPECT_STREQ(defaults.name, "player_foot_default");
    EXPECT_EQ(defaults.gain_scale, 1.0f);
    EXPECT_EQ(defaults.gain_offset, 0.0f);

    agent->has_ground = true;
    agent->ground = {"mud_step", 0.5f, -0.25f};
    const CAgent::t_foot_sound mud = agent->FootSoundAt(Vec3());
    EXPECT_STREQ(mud.name, "mud_step");
    EXPECT_EQ(mud.gain_scale, 0.5f);
    EXPECT_EQ(mud.gain_offset, -0.25f);
    agent->PlayFootSound(0);
    ASSERT_EQ(m_sound->m_shots.size(), 2u);
    EXPECT_EQ(m_sound->m_shots[1].wave, "mud.wav");

    // A material without a sound keeps the default name but gives its gains.
    agent->ground = {nullptr, 2.0f, 0.1f};
    // The name and the gains fall back separately: a null name is replaced by the default while
    // the scale of 2 is kept.
    const CAgent::t_foot_sound quiet = agent->FootSoundAt(Vec3());
    EXPECT_STREQ(quiet.name, "player_foot_default");
    EXPECT_EQ(quiet.gain_scale, 2.0f);

    // Far from the listener nothing is asked or played.
    Matrix44 far;
    far.SetIdentity();
    far.SetTranslation(Vec3(100, 0, 0));
    agent->GetSceneObj()->SetLocalTM(far, 0);
    // The earlier steps and FootSoundAt calls left entries here. Once cleared, an empty list shows
    // that the distance is checked before the ground is queried, which spares the query for steps
    // nobody can hear.
    agent->queried.clear();
    agent->PlayFootSound(1);
    EXPECT_THAT(agent->queried, IsEmpty());
    EXPECT_EQ(m_sound->m_shots.size(), 2u);
}

}  // namespace
}  // namespace gameobjects_test
