// CSoundscape: the scene's sound-obstruction object, the helper named
// "soundscape" that a load adds when the scene has none. The AI soundscape
// asks it how much lies between a sound and a listener; until the sound
// volumes exist it finds none, so nothing is obstructed.
#pragma once

#include "game/game_imports.h"
#include "scene/object/helper_object.h"

class CSoundscape : public CHelperObject, public CSoundObstructionIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "soundscape";

    explicit CSoundscape(CScene* scene) : CHelperObject(scene) {}

    // Answers CSoundObstructionIface, then as a scene object.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // Builds the obstruction data from the scene's volumes (none yet).
    void BuildObstruction() {}
    // No volume between the points: kind 0 with no obstacle.
    int32_t TestObstruction(const Vec3&, const Vec3&, int32_t* first, int32_t* second) override;
};
