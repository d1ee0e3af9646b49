// IPlayerRules: what the player asks of the running rules game - difficulty,
// options, bullet time, the screen plane, the cameras and mouse sensitivities,
// the sniper scope pictures, the HUD, the use and melee probes, the scene's
// sphere query, sounds, the bindings of the action map and the pictures it
// draws with. MakeCustomGameRules answers it
// from a CCustomGame; another host (a test) gives the player its own. Main
// thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "render/render_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBaseObject;
class CCamera;
class CCameraController;
class CCustomGame;
class CGameBase;
class CGameObject;
class CSceneObject;
class IGFX2DConsole;

class IPlayerRules {
public:
    virtual ~IPlayerRules() = default;
    // The difficulty's factor of the damage the player takes.
    virtual float GetPlayerDamageFactor() = 0;
    // The difficulty's factor of the damage the player's own rounds deal.
    virtual float GetDamageFromPlayerFactor() = 0;
    // The difficulty's recoil factor and the gore setting.
    virtual float GetRecoilFactor() = 0;
    virtual int IsGoreEnabled() = 0;
    virtual int GetAutoswap() = 0;
    // Whether the game is reading an auto save (a player without control keeps it off).
    virtual int IsReadingAutoSave() = 0;
    // ---- bullet time and the screen plane ----
    virtual int IsBulletTime() = 0;
    virtual int CanStartBulletTime() = 0;
    virtual void SetBulletTime(int on) = 0;
    virtual int IsUsingCustomTimeScale() = 0;
    // Whether a plane runs, with its flash flag.
    virtual int IsScreenPlaneActive(int* flash) = 0;
    virtual void StartScreenPlane(uint32_t colour, float max_alpha, float fade_in, float hold, float fade_out,
                                  int flash) = 0;
    // ---- cameras ----
    // The third-person controller on the scene object of the id → 1; 0 when refused.
    virtual int PushPlayerCamera(uint32_t id) = 0;
    virtual int PopPlayerCamera() = 0;
    // The game camera, or null.
    virtual CCamera* GetGameCamera() = 0;
    // The controller placing the game camera (it carries the recoil's kick), or null.
    virtual CCameraController* GetCameraController() = 0;
    virtual void GetMouseSensitivity(float* x, float* y) = 0;
    virtual void SetMouseSensitivity(float x, float y) = 0;
    // ---- pictures ----
    // The scope picture of the index 0..2, else 0.
    virtual TexHandle GetSniperScopeTexture(int32_t index) = 0;
    // The picture of the path, 0 when it does not load (no Error; the caller reports).
    virtual TexHandle LoadTexture(const char* path) = 0;
    virtual void ReleaseTexture(TexHandle texture) = 0;
    // The 2-D layer's texture for the following TexRect calls (0: none).
    virtual void SetDrawTexture(TexHandle texture) = 0;
    // ---- HUD ----
    virtual int IsHudVisible() = 0;
    virtual void SetUseIcon(int on) = 0;
    // ---- probes ----
    // The usable passive object on the screen-centre ray within the distance past the object, or null.
    virtual CGameObject* PickUsableObject(float distance, CBaseObject* ignored) = 0;
    // The game object hit by the object's look line (mode, raised by height, over length), or null;
    // with a hit the point and the line's direction when asked for (either may be null).
    virtual CGameObject* LookLineHit(int32_t mode, CBaseObject* object, float height, float length, Vec3* point,
                                     Vec3* direction) = 0;
    // The first object on the ray from the start along the direction over the length, past the
    // object → it with the hit point, or null.
    virtual CBaseObject* RayHit(const Vec3& start, const Vec3& direction, float length, CBaseObject* ignored,
                                Vec3* point) = 0;
    // Appends the scene objects whose boxes the sphere touches (the scene's sphere query).
    virtual void QueryObjectsInSphere(const Vec3& centre, float radius, std::vector<CSceneObject*>* out) = 0;
    // ---- sound ----
    // Plays the named sound at the point.
    virtual void PlaySoundAt(const char* name, const Vec3& position) = 0;
    // The same → the length in seconds of the sound that started (0 when none did).
    virtual float PlayTimedSoundAt(const char* name, const Vec3& position) = 0;
    // Whether a binding of the action map for the action has a mouse-button input.
    virtual int IsActionOnMouse(int32_t action) = 0;
};

// The rules of a CCustomGame (the game is not owned and outlives the answer), or null for any other game.
std::unique_ptr<IPlayerRules> MakeCustomGameRules(CGameBase* game);
