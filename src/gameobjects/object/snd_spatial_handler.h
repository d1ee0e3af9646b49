// CGameObjectSndHandler: where the sounds of game objects are. One handler
// is shared by every game object (made with the first, gone with the last);
// the context of a request is the game object that plays the sound.
// Channels: 0 head (world position raised by the game's
// "snd_def_head_pivot_offsy"), 1 the world position, 2 weapon
// ("snd_def_weapon_pivot_offsy"), 3 the game's camera, 4 and 5 feet
// ("snd_def_foot_pivot_offsy"); any other channel answers (0, 0, 0) with
// the core error "CObjSndSpatialReqHandler: invalid sound channel".
//
// CAgentSndSpatialReqHandler: the same positions for agents, shared by every
// agent, except that channel 3 is the client game's view point and a bad
// channel is reported as "CAgentSndSpatialReqHandler: invalid sound channel".
#pragma once

#include "core/core_imports.h"

#include <memory>

class CGameObject;

class CGameObjectSndHandler : public CObjSndSpatialReqHandler {
public:
    // The shared handler (made when no game object holds it).
    static std::shared_ptr<CObjSndSpatialReqHandler> Acquire();

    // Context: the CGameObject (as its CBaseObject) → 1; 0 for a bad channel or no object.
    int GetPosition(void* context, int32_t channel, Vec3* out) override;
    // The game object's scene object, or null.
    CBaseObject* GetSoundObject(void* context) override;

protected:
    // The core error for a channel outside 0..5.
    virtual const char* BadChannelError() const { return "CObjSndSpatialReqHandler: invalid sound channel"; }
    // Channel 3 of the object into *out (left as it is when there is nothing to hear from).
    virtual void GetViewPosition(CGameObject* object, Vec3* out);
};

class CAgentSndSpatialReqHandler : public CGameObjectSndHandler {
public:
    // The handler shared by agents (made when no agent holds it).
    static std::shared_ptr<CObjSndSpatialReqHandler> Acquire();

protected:
    const char* BadChannelError() const override { return "CAgentSndSpatialReqHandler: invalid sound channel"; }
    // The client game's view point; nothing without a client game.
    void GetViewPosition(CGameObject* object, Vec3* out) override;
};
