// The agent's face: its facial controller's life, random and aiming
// expressions, and the face's per-frame update.
#include "gameobjects/agent/agent.h"

#include "foundation/random/msvc_rand.h"
#include "gameobjects/agent/agent_facial.h"

namespace {

// Expressions of the facial node's table: 1-5 random moods, 6-9 aiming, 0 the face at rest.
constexpr int kRandomExpressions = 5;
constexpr int kFirstAimExpression = 6;
constexpr int kAimExpressions = 4;
constexpr float kAimExpressionBlend = 0.2f;

// The expressions are drawn from the C run-time sequence the faces' data was tuned with, one
// sequence for every agent.
int32_t DrawExpression()
{
    static MsvcRand sequence;
    return sequence.Next();
}

}  // namespace

void CAgent::CreateFacial()
{
    m_facial = std::make_unique<CAgentFacialCtrl>(GetSceneObj());
    m_facial->Load();
}

void CAgent::DestroyFacial() { m_facial.reset(); }

void CAgent::RandomExpression()
{
    if (!m_facial)
        return;
    m_facial->SetExpression(1 + DrawExpression() % kRandomExpressions, 0.0f);
    m_facial->ResetFacial();
}

void CAgent::UpdateFacial(float time)
{
    if (GetMoveMode() == 3)
        return;
    int aiming = 0;
    CSceneObject* object = nullptr;
    Vec3 point;
    float value = 0.0f;
    GetAimAt(&aiming, &object, &point, &value);
    // The face's clock first, so that the aiming expression starts at this frame's time.
    if (m_facial)
        m_facial->UpdateFace(time);
    if (aiming != m_aim_expression_on && m_facial) {
        if (aiming)
            m_facial->SetExpression(kFirstAimExpression + DrawExpression() % kAimExpressions, kAimExpressionBlend);
        else
            m_facial->SetExpression(0, kAimExpressionBlend);
    }
    m_aim_expression_on = aiming;
}
