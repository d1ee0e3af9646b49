// CSceneVisitorCtx and its core factory.
#include "scene/graph/scene_visitor_ctx.h"

#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

namespace {

// The lambda converts to a plain factory function because it captures nothing. Each request makes
// a new, separate context in which all five values start unset.
int RegisterSceneVisitorCtx(CEngineCore* core)
{
    CV_ASSERT(core);
    return RegisterCoreFactory(core, "scene_visitor_ctx", [] { return new CSceneVisitorCtx; });
}

// The initialiser is the point of this constant: it hands the function to AddCoreLink during
// static initialisation. Nothing reads the constant afterwards, hence maybe_unused.
[[maybe_unused]] const int g_scene_visitor_ctx_registered = AddCoreLink(RegisterSceneVisitorCtx);

}  // namespace

// Raises the flag along with the numbers. No method lowers it again, so a later Load of the same
// vector succeeds.
void CSceneVisitorCtx::Store(t_vector& vector, float x, float y, float z)
{
    vector.v[0] = x;
    vector.v[1] = y;
    vector.v[2] = z;
    vector.set = 1;
}

bool CSceneVisitorCtx::Load(const t_vector& vector, float* x, float* y, float* z)
{
    if (!vector.set)
        return false;
    *x = vector.v[0];
    *y = vector.v[1];
    *z = vector.v[2];
    return true;
}

void CSceneVisitorCtx::SetFocusPoint(float x, float y, float z) { Store(m_focus, x, y, z); }
bool CSceneVisitorCtx::GetFocusPoint(float* x, float* y, float* z) { return Load(m_focus, x, y, z); }
bool CSceneVisitorCtx::GetVector1(float* x, float* y, float* z) { return Load(m_vector1, x, y, z); }
void CSceneVisitorCtx::SetVector1(float x, float y, float z) { Store(m_vector1, x, y, z); }
void CSceneVisitorCtx::SetVector2(float x, float y, float z) { Store(m_vector2, x, y, z); }
bool CSceneVisitorCtx::GetVector2(float* x, float* y, float* z) { return Load(m_vector2, x, y, z); }

void CSceneVisitorCtx::SetLowValue(float value)
{
    m_low.value = value;
    m_low.set = 1;
}

// The flag decides, not the number, so a stored 0 or -100 comes back as a real value.
float CSceneVisitorCtx::GetLowValue() { return m_low.set ? m_low.value : kUnsetLowValue; }

void CSceneVisitorCtx::SetHighValue(float value)
{
    m_high.value = value;
    m_high.set = 1;
}

float CSceneVisitorCtx::GetHighValue() { return m_high.set ? m_high.value : kUnsetHighValue; }

// Writes straight into the caller's Vec3, which must exist even while the point is unset.
int CSceneVisitorCtx::GetListenerPos(Vec3* out)
{
    return GetFocusPoint(&out->x, &out->y, &out->z) ? 1 : 0;
}
