// CCustomHUD: the head-up display of the running game, owned by the rules game
// (CCustomGame): initialised at every level start (Init: it registers as the
// game's observer, takes the UI's text queue and reads DATA\SCRIPTS\GUI\hud.script),
// torn down at every level end (Done: the observer and every texture of the
// layout let go, the pickup and subtitle lists emptied), handed input before
// the UI and drawn after the scene while a player exists.
//
// State: the layout of the definition file (hud_layout.cpp; pictures are
// loaded and released through the UI's draw layer, flag word 0x2028), the
// objective message, the location lines and the boss bars (the three records
// that travel with the game state, hud_records.cpp), the pickup messages
// (game event 1005), the subtitle list and a few flags. Every end time is the
// rules game's game time. The subtitles are listed, wrapped and drawn
// (hud_subtitles.cpp); Render draws the panels in their fixed order through
// the UI's 2-D layer and queues their texts (hud_render.cpp, hud_render_rows.cpp);
// number keys, the wheel and the confirms pick weapons in the selection grid
// (hud_weapon_select.cpp).
//
// Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/serialize/serialization.h"
#include "foundation/strings/shared_str.h"
#include "game/base/game_base.h"
#include "gameplay/custom_game_records.h"
#include "npc/inventory/custom_inventory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CCIDValuePair;
class CCustomGame;
class CCustomPlayer;
class CGameSimObjectIface;
class CIStream;
class CNTuple;
class CUIRenderQueue;
class IUIDraw;
struct t_input_action;
struct t_input_event;

class CCustomHUD : public CBaseObject, public IGameObserver {
    CV_DECLARE_RTTI()

public:
    // A texture handle of the draw layer (0: none).
    using TexHandle = uint32_t;
    // A NameCrc-keyed table of pictures (icon names, timer, counter and boss types).
    using t_icon_table = std::map<uint32_t, TexHandle>;

    // The definition file and the pictures' folder and flag word.
    static constexpr const char* kLayoutPath = "DATA\\SCRIPTS\\GUI\\hud.script";
    static constexpr const char* kTextureFolder = "DATA\\TEXTURES\\GUI";
    static constexpr uint32_t kTextureFlags = 0x2028;
    // The game event that announces a pickup: its payload holds the string-table key, NUL-terminated.
    static constexpr int32_t kPickupEvent = 1005;
    static constexpr size_t kMaxPickupKey = 95;
    static constexpr size_t kMaxPickups = 6;

    // A colour of the file: its components as given (absent ones keep their earlier value, 0 at
    // first) and the word composed from them once any component was given (0 until then).
    struct t_colour {
        int32_t a = 0, r = 0, g = 0, b = 0;
        uint32_t word = 0;
    };

    // A configuration-variable path split into its n-tuple (owned).
    class t_path {
    public:
        t_path() = default;
        ~t_path() { Reset(); }
        t_path(t_path&& other) noexcept;
        t_path& operator=(t_path&& other) noexcept;
        // Splits the dotted path; an empty or unsplittable path leaves none.
        void Set(const char* path);
        void Reset();
        CNTuple* Get() const { return m_tuple; }

    private:
        CNTuple* m_tuple = nullptr;
        void* m_items = nullptr;  // the tuple's item array (CNTuple::t_item*)
    };

    // A named box that shows the value at a configuration-variable path: the common part of the
    // bars and the gauges, stored under NameCrc of the name.
    struct t_path_panel {
        std::string name;
        TexHandle back_texture = 0;
        float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0, icon_width = 0;
        t_path n_tuple;
    };
    // One configurable bar ("vertical_bar").
    struct t_vertical_bar : t_path_panel {
        float bar_border = 0, max = 0;
        t_colour color;
    };
    // One numeric gauge ("value_gauge").
    struct t_value_gauge : t_path_panel {
        float font_width = 0, font_height = 0;
        t_colour font_color;
    };

    // The records that travel with the game state are registered records written as embedded
    // members (CCustomGameRecord).
    // The boss bars: "bosses" travels with the game state, the layout and the icons do not.
    class t_bosshealth_ctx : public CCustomGameRecord {
        CV_DECLARE_RTTI()

    public:
        class t_bosshealth_detail : public CCustomGameRecord {
            CV_DECLARE_RTTI()

        public:
            // A reference to a game object by its scene object's name (the reading context is an
            // ISceneObjectFinder, as for scene-object references).
            class t_boss_ref : public CSerialRef {
            public:
                void Set(CGameSimObjectIface* boss);
                CGameSimObjectIface* Get() const;
                const char* GetTargetName(void* context) override;
                // Finds the game object of the named scene object through the context → 1 (no
                // object, or no context, leaves none).
                int Resolve(void* context) override;

            private:
                CObjRef m_handle;
            };

            t_bosshealth_detail();
            int32_t active = 0;
            t_boss_ref active_boss;
            uint32_t active_boss_tkn = 0;
            uint32_t active_boss_icon_tkn = 0;
            CSharedStr active_boss_name;
        };

        // "bosses": the details by key (the boss's active_boss_tkn as a signed int), ascending;
        // written as 1, the count, then key and detail per entry.
        class t_bosses : public CSerialCustom {
        public:
            bool Write(COStream* stream, void* context) override;
            // A first integer below 1, a negative count or a malformed entry fails; the container is
            // emptied before the entries are read.
            bool Read(CIStream* stream, void* context) override;
            std::map<int32_t, std::unique_ptr<t_bosshealth_detail>> entries;
        };

        struct t_layout {
            TexHandle back_texture = 0;
            float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0, bar_border = 0;
            t_colour bar_color, font_color;
            int32_t font_width = 0, font_height = 0;
            float icon_width = 0, icon_height = 0;
        };

        t_bosshealth_ctx();
        t_bosses bosses;
        t_layout layout;
        t_icon_table icons;
    };

    // The objective message.
    class t_objectives_ctx : public CCustomGameRecord {
        CV_DECLARE_RTTI()

    public:
        struct t_layout {
            TexHandle back_texture_uncompleted = 0, back_texture_completed = 0, back_texture_failed = 0;
            float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0;
            float font_width = 0, font_height = 0, txt_shift_y = 0, min_timeout = 0;
            t_colour font_color;
        };

        t_objectives_ctx();
        int32_t status = 0;  // 0 none, 1 new, 2 completed, 3 failed
        CSharedStr txt_completed, txt_uncompleted, txt_failed;
        float timeout = 0;
        CSharedStr str;
        t_layout layout;
    };

    // The three location lines.
    class t_location_ctx : public CCustomGameRecord {
        CV_DECLARE_RTTI()

    public:
        struct t_layout {
            float txt_pos_x = 0, txt_pos_y = 0, font_width = 0, font_height = 0, txt_shift_y = 0;
            t_colour font_color;
        };

        t_location_ctx();
        int32_t active = 0;
        CSharedStr txt_0, txt_1, txt_2;
        float timeout = 0;
        t_layout layout;
    };

    // The subtitles: both layouts with their defaults, the last pass and the list (oldest first).
    struct t_subtitles_ctx {
        struct t_entry {
            float time = 0;
            std::string key;
        };
        TexHandle back_texture = 0;
        float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0;
        float icon_width = 0, font_width = 0, font_height = 0, row_size = 20;
        int32_t max_items = 4;
        t_colour font_color;
        float cleanup_timeout = 0, per_char_timeout = 0;
        int32_t max_chars_per_line = 40;
        float base_pos_x_movie = 0, base_pos_y_movie = 0, font_width_movie = 15, font_height_movie = 20;
        float row_size_movie = 22, width_movie = 1000;
        int32_t max_chars_per_line_movie = 60, max_items_movie = 3;
        float last_time = -1;
        int last_mode = 0;
        std::deque<t_entry> list;
    };

    // The single-element sections of the file.
    struct t_select_weapon_layout {
        TexHandle column_texture = 0;
        float base_pos_x = 0, base_pos_y = 0, column_idx_space = 0, column_idx_height = 0;
        float item_width = 0, item_height = 0;
        t_colour sel_color, no_color, back_color, font_color;
    };
    struct t_actual_weapon_layout {
        TexHandle w_back_texture = 0;
        float w_base_pos_x = 0, w_base_pos_y = 0, w_width = 0, w_height = 0;
        float w_icon_width = 0, w_icon_height = 0, w_ammo_font_width = 0, w_ammo_font_height = 0;
        TexHandle g_back_texture = 0;
        float g_base_pos_x = 0, g_base_pos_y = 0, g_width = 0, g_height = 0;
        float g_icon_width = 0, g_icon_height = 0, g_num_font_width = 0, g_num_font_height = 0;
        int32_t font_width = 0, font_height = 0;
        t_colour font_color;
    };
    struct t_pickup_layout {
        int32_t font_width = 0, font_height = 0;
        float base_pos_x = 0, base_pos_y = 0, row_size = 0, timeout = 0;
        t_colour font_color;
    };
    // The timers' and the counters' boxes ("back_texture" is the counters' alone).
    struct t_rows_layout {
        TexHandle back_texture = 0;
        float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0;
        float icon_width = 0, shift_y = 0, font_width = 0, font_height = 0;
        t_colour font_color;
    };
    struct t_use_layout {
        TexHandle icon = 0;
        float base_pos_x = 0, base_pos_y = 0, width = 0, height = 0;
    };
    struct t_text_layout {
        float txt_pos_x = 0, txt_pos_y = 0, font_width = 0, font_height = 0;
        std::string txt;  // the version text
        t_colour font_color;
    };
    struct t_pickup {
        float end_time = 0;
        std::string key;
    };

    // The HUD of the rules game (kept, not owned).
    explicit CCustomHUD(CCustomGame* game);
    // Done, then the containers go.
    ~CCustomHUD() override;

    // Registers as the game's observer, takes the UI's text queue → LoadLayout's answer (logged
    // when the file was read).
    virtual int Init();
    // Removes exactly its observer, releases every texture of the layout and empties the tables,
    // the pickup messages and the subtitles. The objective, location, boss bars, flags and the
    // layout numbers stay.
    virtual void Done();
    // Closes the weapon selection; empties the pickups, the timer and counter types and the boss
    // bars; the use indicator off, the location inactive, the objective status 0.
    virtual void Reset();
    // Draws the HUD at the game time, once per frame after the scene.
    virtual void Render(float time);
    // → 1 when the HUD consumed the action or the event.
    virtual int ProcessInputActionBegin(float time, const t_input_action& action);
    virtual int ProcessInputEvent(float time, const t_input_event& event);
    // The use indicator of the player's use test.
    virtual void SetUseIcon(int on) { m_use_icon = on; }
    // On: the boss bar of the game object (keyed by NameCrc of its scene object's name) with the
    // icon token (NameCrc of its type) and the name (or null), made or updated; off: removed.
    // A null object changes nothing.
    virtual void SetBossHealthBar(int on, CGameSimObjectIface* boss, uint32_t icon, const char* name);
    // The objective message: a string-table key (null: nothing changes) shown for the duration
    // (0.01 or less: by the looked-up text's length, at least "min_timeout"), status 1 new,
    // 2 done, 3 failed.
    virtual void WriteObjective(const char* key, float duration, int32_t status);
    // The location lines (each key may be null) shown for the duration.
    virtual void WriteLocation(const char* key0, const char* key1, const char* key2, float duration);
    virtual void Show(int on) { m_visible = on; }
    virtual void ShowFPS(int on) { m_show_fps = on; }
    virtual int IsVisible() { return m_visible; }
    // A subtitle by string-table key (null: an empty key), stamped with the game time; the oldest
    // goes first when more than "max_items" (or more than 8) are held. ClearSubtitles empties the
    // list.
    virtual void AddSubtitle(const char* key);
    virtual void ClearSubtitles() { m_subtitles.list.clear(); }
    // The subtitle pass at the game time, in the game-play layout (non-zero) or the cut-scene one:
    // draws the rows and drops entries by layout change, row overflow and display time. Texts go to
    // the text queue in the built-in font; nothing is drawn without a queue.
    void RenderDlg_Subtitles(float time, int gameplay);

    // Wrapping a wide text at line length L: the two characters backslash and "n" end a line and are
    // not shown; a line that would grow beyond L characters ends at its last space (dropped), or
    // is broken hard at L when it has none. An L below 1 counts as 1.
    // → the number of lines: 0 for a null text, 1 for an empty one.
    static int CountWrappedLines(const char16_t* text, int32_t line_length);
    // Writes line k into the buffer: at most capacity − 1 characters and a terminating zero (nothing
    // for capacity 0); an empty line when the text has fewer lines.
    static void ExtractWrappedLine(const char16_t* text, int line, char16_t* buffer, size_t capacity,
                                   int32_t line_length);

    // The game's broadcast events: code 4 hands them to OnGameEvent.
    void OnGameNotify(int32_t code, const CGameObjectEvent* event) override;
    // Event 1005 adds a pickup message with the payload's key → 1; anything else → 0.
    int OnGameEvent(const CGameObjectEvent& event);
    // A pickup message until the time plus the pickup timeout; the oldest goes when six are held.
    void AddPickupMessage(float time, const char* key);

    // Reads the definition file → 1 when the whole file was read; 0 when it cannot be opened
    // (silently) or a syntax error stopped the reading (reported; what was read stays).
    int LoadLayout();
    // Reads the definition file from the stream (the text lexer pushed here) → as LoadLayout.
    int LoadLayout(CIStream* stream);

    CCustomGame* GetGame() const { return m_game; }
    CUIRenderQueue* GetTextQueue() const { return m_text_queue; }

    // ---- weapon selection and the HUD's input (hud_weapon_select.cpp) ----
    // Input action codes the HUD takes while its player is in control: the six weapon categories
    // (820, 830 ... 870), the repeat of the objective, and the three confirms.
    static constexpr int32_t kActionCategory1 = 820, kActionCategory6 = 870, kActionCategoryStep = 10;
    static constexpr int32_t kActionRepeatObjective = 905;
    static constexpr int32_t kActionConfirmFirst = 10001, kActionConfirmLast = 10003;
    // The grid's rows at most (slots 0 to 9 of a category).
    static constexpr int32_t kGridMaxRows = 10;
    // The slot of the key in the player's hand 0; the slot of key 0 (the fist) when the hand is
    // empty; null when there is no such slot.
    CCustomInventory::t_inv_slot* GetCurrentWeaponSlot(CCustomPlayer* player);
    // The highlighted slot's inventory key (-1: none). It is looked up at each use, so a slot that
    // was dropped or used up since counts as nothing highlighted.
    int32_t GetHighlightedKey() const { return m_selected_slot; }
    // The grid of the six weapon categories while the selection is open: one column per category
    // with its number, a row per slot index up to the fullest category's (at least 1, at most 10),
    // each cell with the slot's large icon.
    void RenderDlg_WeaponSelect(float time, CCustomPlayer* player);

    // ---- the records and the layout, as the drawing, the saves and the tests read them ----
    t_bosshealth_ctx& GetBossHealths() { return m_bosshealths; }
    t_objectives_ctx& GetObjectives() { return m_objectives; }
    t_location_ctx& GetLocation() { return m_location; }
    t_subtitles_ctx& GetSubtitles() { return m_subtitles; }
    const std::deque<t_pickup>& GetPickups() const { return m_pickups; }
    const t_select_weapon_layout& GetSelectWeaponLayout() const { return m_select_weapon; }
    const t_actual_weapon_layout& GetActualWeaponLayout() const { return m_actual_weapon; }
    const t_pickup_layout& GetPickupLayout() const { return m_pickup_layout; }
    const t_rows_layout& GetTimersLayout() const { return m_timers; }
    const t_rows_layout& GetCountersLayout() const { return m_counters; }
    const t_use_layout& GetUseLayout() const { return m_use; }
    const t_text_layout& GetFpsLayout() const { return m_fps; }
    const t_text_layout& GetVersionLayout() const { return m_version; }
    const t_icon_table& GetItemIcons() const { return m_item_icons; }
    const t_icon_table& GetItemMiniIcons() const { return m_item_mini_icons; }
    const t_icon_table& GetTimerTypes() const { return m_timer_types; }
    const t_icon_table& GetCounterTypes() const { return m_counter_types; }
    const std::map<int32_t, t_vertical_bar>& GetVerticalBars() const { return m_vertical_bars; }
    const std::map<int32_t, t_value_gauge>& GetValueGauges() const { return m_value_gauges; }
    int GetUseIcon() const { return m_use_icon; }
    int GetWatermark() const { return m_watermark; }
    int GetShowFPS() const { return m_show_fps; }
    int IsSelectionOpen() const { return m_selection_open; }

    // ---- the panels (hud_render.cpp, hud_render_rows.cpp); each draws at the game time ----
    // The colour word of pictures drawn as they are. The 2-D layer multiplies a picture's alpha by
    // the colour's, as the UI's pictures rely on, so the word is opaque white (a transparent white
    // would hide every picture).
    static constexpr uint32_t kPictureColour = 0xFFFFFFFF;
    // Bars in ascending signed key order; a bar's length is kept inside its box.
    void RenderDlg_VerticalBars(float time);
    void RenderDlg_VerticalBar(const t_vertical_bar& bar);
    void RenderDlg_ValueGauges(float time);
    void RenderDlg_ValueGauge(const t_value_gauge& gauge);
    // The rules game's shown timers, one row each in their creation order.
    void RenderDlg_Timers(float time);
    // The counters from number 0 up to the first missing, inactive or untyped one.
    void RenderDlg_Counters(float time);
    void RenderDlg_Counter(const CCustomGameScreenCounterCtx& counter, int row);
    // Every active boss in key order, each in the same box.
    void RenderDlg_Bosshealth(float time);
    // The weapon in hand 0 and the selected grenade.
    void RenderDlg_ActualWeapon(float time, CCustomPlayer* player);
    // The pickup messages, newest highest; those whose end time has come leave after the pass.
    void RenderDlg_PickupObj(float time);
    void RenderDlg_Use(float time);
    void RenderDlg_Objectives(float time);
    void RenderDlg_Fps(float time);
    void RenderDlg_Version(float time);
    void RenderDlg_Location(float time);
    // The icon of the NameCrc key in the item_mini (mini) or the item table → its texture or 0.
    TexHandle GetWeaponIcon(uint32_t key, int mini) const;
    // The named icon (nothing for null or a missing texture) in the selection colour when selected,
    // as it is when usable, else in the "no" colour.
    void RenderWeaponIcon(float x, float y, float w, float h, const char* icon, int selected, int usable, int mini);
    // A picture with texture operation 4 over the box (nothing for texture 0; nothing without a
    // layer).
    void DrawTexRect(TexHandle texture, float x, float y, float w, float h, uint32_t colour = kPictureColour);
    // The AI scene's player when it is the title's player, or null.
    CCustomPlayer* GetHudPlayer() const;

private:
    class CSection;

    // One reader per section: the block read into a value-pair set, its keys applied → 0 only
    // when the block does not read.
    int ReadSelectWeapon(CIStream* stream);
    int ReadWeapons(CIStream* stream);
    int ReadVerticalBar(CIStream* stream);
    int ReadActualWeapon(CIStream* stream);
    int ReadPickupObj(CIStream* stream);
    int ReadTimers(CIStream* stream);
    int ReadBossHealth(CIStream* stream);
    int ReadUse(CIStream* stream);
    int ReadCounters(CIStream* stream);
    int ReadObjectives(CIStream* stream);
    int ReadLocation(CIStream* stream);
    int ReadFps(CIStream* stream);
    int ReadVersion(CIStream* stream);
    int ReadSubtitles(CIStream* stream);
    int ReadValueGauge(CIStream* stream);
    // "{" and every token up to the first "}" → 1; else the syntax error and 0.
    int SkipUnknownSection(CIStream* stream);
    void ReportSyntaxError(CIStream* stream);

    // The AI scene's player of the rules game while it is in control, else null.
    CCustomPlayer* PlayerInControl();
    // The slot of the highlighted key, or null.
    CCustomInventory::t_inv_slot* HighlightedSlot(CCustomInventory* inventory);
    void Highlight(const CCustomInventory::t_inv_slot* slot) { m_selected_slot = slot ? slot->key : -1; }
    // A number action: the category's walk from the highlight → 1 (consumed).
    int SelectCategory(CCustomPlayer* player, int32_t category);
    // A confirm action → 1 when the grid was open.
    int ConfirmSelection(float time, CCustomPlayer* player);
    // The objective shown again for its looked-up text's time → 1.
    int RepeatObjective();
    // How long an objective text of that many characters shows without a duration of its own.
    float ObjectiveDuration(size_t characters) const;

    // The picture "DATA\TEXTURES\GUI\<name>" → its handle, or 0 with the error message.
    TexHandle LoadTexture(CIStream* stream, const char* name);
    // Releases the handle (when it is one) and sets it to 0.
    void ReleaseTexture(TexHandle& texture);
    void ReleaseTable(t_icon_table& table);
    // The draw layer the pictures load through (the UI's), or null.
    IUIDraw* GetDraw() const;
    // The rules game's game time.
    float GetGameTime() const;
    // The UI's text queue, fetched when still unknown, or null.
    CUIRenderQueue* TextQueue();
    // The string-table text of the key; a missing or null key yields the table's placeholder text
    // with the placeholder flag, else null (null without a table).
    const char16_t* LookupText(const char* key, int placeholder = 1) const;
    // One subtitle line in row r of the layout.
    void DrawSubtitleLine(CUIRenderQueue* queue, const char16_t* line, int row, int gameplay, float offset);

    // The panels' helpers: texts queued in the built-in font (no queue: nothing), and the 2-D
    // layer, remembered once found.
    void QueueText(const char* text, float x, float y, float w, float h, uint32_t colour);
    void QueueTextW(const char16_t* text, float x, float y, float w, float h, uint32_t colour, int shadow = 0);
    float TextWidth(float size, const char* text);
    float TextWidthW(float size, const char16_t* text);
    void DrawPlayerCrosshair(CCustomPlayer* player);
    // A bar's or a gauge's back picture, then its value → false when the path gives no float.
    bool DrawPathPanel(const t_path_panel& panel, float* value);
    IUIDraw* m_layer2d = nullptr;

    CCustomGame* m_game;
    int m_observing = 0;
    CUIRenderQueue* m_text_queue = nullptr;
    int m_selection_open = 0;
    int32_t m_selected_slot = -1;

    t_bosshealth_ctx m_bosshealths;
    t_objectives_ctx m_objectives;
    t_location_ctx m_location;
    t_subtitles_ctx m_subtitles;

    t_select_weapon_layout m_select_weapon;
    t_icon_table m_item_icons, m_item_mini_icons;
    std::map<int32_t, t_vertical_bar> m_vertical_bars;
    t_actual_weapon_layout m_actual_weapon;
    t_pickup_layout m_pickup_layout;
    t_rows_layout m_timers;
    t_icon_table m_timer_types;
    t_use_layout m_use;
    t_rows_layout m_counters;
    t_icon_table m_counter_types;
    t_text_layout m_fps, m_version;
    std::map<int32_t, t_value_gauge> m_value_gauges;

    std::deque<t_pickup> m_pickups;
    int m_use_icon = 0;
    int m_watermark = 0;
    int m_show_fps = 0;
    int m_visible = 0;
};
