// CAnimatablePathBase: the C++ base of the two controllers that move their
// target along an authored path, the object and the character controller (no
// registered class of its own: their registered parent stays
// CAnimatableBase). The path is the transform track named "position"; the
// base holds the speed settings that track takes, the path's "position"
// accessor (the target's placement as one text of 16 numbers or 16 floats);
// it observes its target as CAnimatableObserving does.
//
// Each derived class lists the plain members m_speed_at_start, m_speed_at_end
// and m_drawpath (32-bit booleans, readable and writable) in its own member
// table. Their settings reach the "position" track through OnChanged, which
// runs after the scene loaded (PostSceneLoad) and after a path write of either
// speed setting. Main thread only.
#pragma once

#include "cinematics/characters/animatable_observing.h"

class CAnimatableParamTM;
class CNTuple;

class CAnimatablePathBase : public CAnimatableObserving {
public:
    static constexpr const char* kPathTrack = "position";

    explicit CAnimatablePathBase(CScene* scene);

    // The base, then the speed settings into the "position" track when it exists.
    void OnChanged() override;
    // The observing base's resolution, then OnChanged.
    void PostSceneLoad() override;
    // The base write; a written m_speed_at_start or m_speed_at_end then runs OnChanged.
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;

    // The "position" track when it is a transform track, else null.
    CAnimatableParamTM* FindPathTrack();

    int32_t m_speed_at_start = 0;
    int32_t m_speed_at_end = 0;
    int32_t m_drawpath = 1;  // stored only

protected:
    // The "position" member on the target: a read into a one-item n-tuple gives one text of the 16
    // values ("%f" each, row by row, comma-separated), into a larger one items 0-15 as floats;
    // a write takes such a text (16 finite numbers) or items 0-15 as floats and makes the matrix
    // the target's local one → 1; 0 when the value does not hold 16 numbers (nothing changed).
    static int AccessPlacement(CSceneObject& target, CNTuple* value, int direction);
};
