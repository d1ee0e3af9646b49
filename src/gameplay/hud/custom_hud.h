// CCustomHUD: the head-up display of the running game, owned by the rules game
// (CCustomGame): initialised at every level start (Init), torn down at every
// level end (Done), handed input before the UI and drawn after the scene while a
// player exists. Its operations stand in their final order; until the layout,
// panels, subtitles and weapon selection are built they do nothing: Init
// succeeds, input is never consumed and the HUD is never visible.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CCustomGame;
class CGameSimObjectIface;
struct t_input_action;
struct t_input_event;

class CCustomHUD : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // The HUD of the rules game (kept, not owned).
    explicit CCustomHUD(CCustomGame* game) : m_game(game) {}
    ~CCustomHUD() override = default;

    // At every level start → 1 when its layout loaded.
    virtual int Init() { return 1; }
    // At every level end and before destruction: lets the level's textures and lists go.
    virtual void Done() {}
    // Clears the level's messages, bars and indicators ("RestartHUD", before a save loads).
    virtual void Reset() {}
    // Draws the HUD at the game time, once per frame after the scene.
    virtual void Render(float /*time*/) {}
    // → 1 when the HUD consumed the action or the event.
    virtual int ProcessInputActionBegin(float /*time*/, const t_input_action& /*action*/) { return 0; }
    virtual int ProcessInputEvent(float /*time*/, const t_input_event& /*event*/) { return 0; }
    // The use indicator of the player's use test.
    virtual void SetUseIcon(int /*on*/) {}
    // A boss bar for the game object, with an icon token (NameCrc of its type) and a name (or null).
    virtual void SetBossHealthBar(int /*on*/, CGameSimObjectIface* /*boss*/, uint32_t /*icon*/, const char* /*name*/) {}
    // The objective message: a string-table key shown for the duration, status 1 new, 2 done, 3 failed.
    virtual void WriteObjective(const char* /*key*/, float /*duration*/, int32_t /*status*/) {}
    // The location lines (each key may be null) shown for the duration.
    virtual void WriteLocation(const char* /*key0*/, const char* /*key1*/, const char* /*key2*/, float /*duration*/) {}
    virtual void Show(int /*on*/) {}
    virtual void ShowFPS(int /*on*/) {}
    virtual int IsVisible() { return 0; }
    // A subtitle by string-table key; ClearSubtitles empties the list.
    virtual void AddSubtitle(const char* /*key*/) {}
    virtual void ClearSubtitles() {}

    CCustomGame* GetGame() const { return m_game; }

private:
    CCustomGame* m_game;
};
