/*
 * Passes two speed settings to the path track and exposes the target's placement as a member
 * value. OnChanged is the route by which the settings reach the track; PostSceneLoad and WriteCVar
 * call it, so code that assigns the fields directly must call it too. AccessPlacement reads the
 * matrix out when direction is zero and otherwise applies a given one.
 */
#include "cinematics/characters/animatable_path.h"

#include "cinematics/controllers/ctrl_visibility_position.h"
#include "cinematics/params/anim_param_tm.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kPathTextFormat = "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f";

bool IsSpeedSetting(const char* name)
{
    return name && (std::strcmp(name, "m_speed_at_start") == 0 || std::strcmp(name, "m_speed_at_end") == 0);
}

}  // namespace

CAnimatablePathBase::CAnimatablePathBase(CScene* scene) : CAnimatableObserving(scene) {}

CAnimatableParamTM* CAnimatablePathBase::FindPathTrack()
{
    return dynamic_cast<CAnimatableParamTM*>(GetParam(FindParam(kPathTrack)));
}

void CAnimatablePathBase::OnChanged()
{
    CAnimatableObserving::OnChanged();
    if (CAnimatableParamTM* track = FindPathTrack())
        track->SetSpeedAtEnds(m_speed_at_start, m_speed_at_end);
}

void CAnimatablePathBase::PostSceneLoad()
{
    CAnimatableObserving::PostSceneLoad();
    OnChanged();
}

bool CAnimatablePathBase::WriteCVar(const CNTuple& path, CNTuple& value)
{
    const bool written = CAnimatableObserving::WriteCVar(path, value);
    const char* name = nullptr;
    // Runs after the base write because OnChanged reads the fields just stored. Only a path of
    // exactly one name counts.
    if (written && path.GetSize() == 1 && path.GetString(0, &name) && IsSpeedSetting(name))
        OnChanged();
    return written;
}

int CAnimatablePathBase::AccessPlacement(CSceneObject& target, CNTuple* value, int direction)
{
    // A local copy: a write fills it piece by piece, and the target is touched only after the
    // checks pass.
    Matrix44 placement = TargetPlacement(target);
    float* m = placement.m;
    if (!direction) {
        if (value->GetSize() == 1) {
            // The longest finite "%f" float takes 47 characters (sign, 39 digits, point, 6
            // decimals); 16 of them, 15 commas and the terminator make exactly 768.
            char text[16 * 48];
            std::snprintf(text, sizeof(text), kPathTextFormat, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8],
                          m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
            return value->SetString(0, text) ? 1 : 0;
        }
        for (int i = 0; i < 16; ++i)
            if (!value->SetFloat(i, m[i]))
                return 0;
        return 1;
    }
    const char* text = nullptr;
    // The type of item 0 picks the form: a string is parsed as the whole matrix, otherwise sixteen
    // float items are required.
    if (value->GetSize() >= 1 && value->GetString(0, &text)) {
        if (std::sscanf(text, kPathTextFormat, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                        &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) != 16)
            return 0;
    } else {
        for (int i = 0; i < 16; ++i)
            if (!value->GetFloat(i, &m[i]))
                return 0;
    }
    // Both "%f" scanning and float items can deliver infinities or NaN, so they are refused before
    // the transform is set.
    for (float element : placement.m)
        if (!std::isfinite(element))
            return 0;
    target.SetLocalTransformUpdateLinks(placement, 1);
    return 1;
}
