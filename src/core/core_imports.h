// What the engine core needs of later subsystems: small interfaces that they
// fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   IDDE_ClassChain  every carrier of data-extension values: the navigation
//                    graph and nodes (navigation), the collision shapes
//                    (physics core), scene objects, game objects and the rest
//   CGameIface       the games on the core's game stack (game frame)
//   component interfaces (declared here, defined with start-up): the core
//                    render object, render device, scene renderer, sound
//                    system, prefab manager, animation engine, renderer
//                    backend, meta-animation server, physics engine
//
// The core asks a created component for its interface with
// QueryCoreIface(object, "<interface name>"): the object's QueryInterface with
// the interface name's Crc32 and kCoreIfaceCode.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/crc32.h"

class CCoreRenderIface;
class CRenderDeviceIface;
class CSceneRendererIface;
class CSoundSystemIface;
class CPrefabMgrIface;
class CAnimEngineIface;
class CRendererBackendIface;
class CMAnimServerIface;
class CPhysicsEngineIface;

// Second code of every component interface query.
constexpr uint32_t kCoreIfaceCode = 0x810484EA;

// The interface of that name that the object answers, or null (also for a null object).
inline void* QueryCoreIface(CBaseObject* object, const char* name)
{
    return object ? object->QueryInterface(Crc32(name), kCoreIfaceCode) : nullptr;
}

// A game on the core's game stack, asked for as "CGameIface".
class CGameIface {
public:
    virtual ~CGameIface() = default;
    // The game's user-interface manager (the path step "ui"), or null.
    virtual CBaseObject* GetUIMgr() = 0;
};

// The class chain by which a carrier of data-extension values finds its
// extensions: each class appends its own name and then its parent's chain.
//   navigation graph  "CNavigGraph", then the scene object's chain; extra name as a scene object
//   navigation node   "CNavigNode", then the scene object's chain; extra name as a scene object
//   collision shape   "CPhysCDShape" and nothing more; no extra name
class IDDE_ClassChain {
public:
    virtual ~IDDE_ClassChain() = default;
    // Appends the class names, most derived first, at names[*count] → 1; 0 when the array is full.
    virtual int GetDDEClassNames(const char** names, int* count, int capacity) = 0;
    // The carrier's own class name, e.g. "CNavigNode" or "CPhysCDShape".
    virtual const char* GetDDEClassName() = 0;
    // The name of one further extension (a scene object's entity game class), or null.
    virtual const char* GetExtraExtName() = 0;
};

// Appends one class name for GetDDEClassNames → 1, or 0 when the array is full.
inline int AppendDDEClassName(const char** names, int* count, int capacity, const char* name)
{
    if (*count >= capacity)
        return 0;
    names[(*count)++] = name;
    return 1;
}
