// Fixture of the sensation part's and the AI scene's tests: the NPC tests'
// world (soldier agents with scripts of the test's text) whose game answers
// the rules' interface with the fixture's AI scene, owners of a part that are
// no NPC (their damage comes as posted events), objects without a part that
// record the core events they are told, and a player.
#pragma once

#include "../npc/custom_agent_fixture.h"
#include "../npc/test_post.h"

#include "core/events/core_event.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/object/custom_object.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gameplay_test {

// The least game answering the rules' interface with the test's AI scene.
class CAIRulesGame : public CMinimalGame, public CCustomGameIface {
public:
    using CMinimalGame::CMinimalGame;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CCustomGameIface>(this, crc, code))
            return iface;
        return CMinimalGame::QueryInterface(crc, code);
    }
    float GetAmmoFactor() override { return 1.0f; }
    CCustomAISceneIface* GetAIScene() override { return m_scene_override ? m_scene_override : m_ai_scene; }
    void SetLastAttackToPlayerTime(float time) override { m_last_attack_to_player = time; }
    bool IsSightLineFree(int32_t, CBaseObject*, const Vec3&, CBaseObject*, const Vec3&) override
    {
        return m_sight_free;
    }
    // Keeps the coloured lines with their colour ("%06x text").
    void ColoredPrintf(uint32_t argb, const char* format, ...) override __attribute__((format(printf, 3, 4)))
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        char colour[16];
        std::snprintf(colour, sizeof(colour), "%06x ", argb);
        m_printed.push_back(std::string(colour) + text);
    }
    CCustomAIScene* m_ai_scene = nullptr;
    CCustomAISceneIface* m_scene_override = nullptr;  // a test's own AI scene in place of the fixture's
    std::vector<std::string> m_printed;
    float m_last_attack_to_player = -1.0f;
    bool m_sight_free = false;  // the answer of every sight line
};

// A game object with a part of its own that is no NPC.
class CPartOwner : public CGameObject, private CCustomObjectHooks {
public:
    CPartOwner(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object), m_part(this, this) {}
    CCustomObjectIface* GetCustomObject() override { return m_with_part ? &m_part : nullptr; }
    CCustomObject m_part;
    bool m_with_part = true;  // false: the part is there, but the owner does not answer it
};

// A game object without a part, keeping the core events it is told.
class CNotifiedObject : public CGameObject {
public:
    using CGameObject::CGameObject;
    int OnNotify(CCoreEvent* event) override
    {
        m_notes.push_back(*event);
        return 1;
    }
    std::vector<CCoreEvent> m_notes;
};

// A player with its part.
class CPartPlayer : public npc_test::CTestPlayer, private CCustomObjectHooks {
public:
    CPartPlayer(CGameBase* game, CSceneObject* scene_object) : CTestPlayer(game, scene_object), m_part(this, this) {}
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CCustomObject m_part;
};

// An NPC that keeps the damage events it receives.
class CRecordingNpc : public CCustomAgent {
public:
    using CCustomAgent::CCustomAgent;
    int OnEvent(const CGameObjectEvent& event) override
    {
        if (event.type == OE_DAMAGE)
            m_damage.push_back(event);
        return CAgent::OnEvent(event);
    }
    std::vector<CGameObjectEvent> m_damage;
};

// The damage payload of the event.
t_damage_payload PayloadOf(const CGameObjectEvent& event);

class AISceneTest : public npc_test::CustomAgentTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A created NPC of that name with the script that keeps its damage events.
    CRecordingNpc* Victim(const std::string& name, const std::string& script = "");
    // A part owner of that name with the script at the position.
    CPartOwner* Owner(const std::string& name, const std::string& script = "", const Vec3& position = Vec3());
    // A player of that name with its part and the script at the origin, created and registered.
    CPartPlayer* Player(const std::string& name, const std::string& script = "");

    CAIRulesGame* m_rules = nullptr;
    std::unique_ptr<CCustomAIScene> m_ai;
};

}  // namespace gameplay_test
