// CStatusLogger: shows, in the 3-D view, the status texts of the game objects around a centre
// object (by default "player"): each text floats above its object facing the camera, wrapped into
// lines stacked upward from the anchor with the first line on top. External interface key 17;
// it draws on the overlay record of the private event list while its reflected member "enabled"
// is set (0 after construction; reachable as the client game's path "interface" 17 "enabled").
// Configured by "CONFIG\STATUS_LOGGER\status_logger.fsm".
#pragma once

#include "foundation/math/matrix44.h"
#include "game/client/client_game.h"
#include "game/client/game_ext_interface.h"
#include "script/object/script_global_var.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CStatusLogger : public CGameExtInterface {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kInterfaceKey = 17;
    static constexpr const char* kConfigScript = "CONFIG\\STATUS_LOGGER\\status_logger.fsm";
    static constexpr int32_t kMaxParagraph = 8192;

    enum EVar { CV_PARAGRAPH_LENGTH, CV_PARAGRAPH_WIDTH, CV_FONT_HEIGHT, CV_FONT_WIDTH, CV_ROW_SPACING,
                CV_CENTER_OBJECT, CV_RADIUS, CV_COUNT };

    // One laid-out line and its row count (1 plus its newline characters).
    struct t_line {
        std::string text;
        int32_t rows = 1;
    };
    // The width of a text at a character width.
    using TextWidthFn = std::function<float(float char_width, const char* text)>;

    // Binds the globals, runs the configuration script when it exists and enters the private
    // event list with kind 0.
    explicit CStatusLogger(CClientGame* game);
    ~CStatusLogger() override;

    int32_t GetInterfaceKey() override { return kInterfaceKey; }
    // Kind 0 while enabled: draws on the record's device (the game's without one) → 0.
    int32_t OnEvent(const t_ext_event* event) override;
    // Draws the status texts of the objects around the centre object.
    void Draw(CRendDevice* device);
    // Lays a status text out: cut to "paragraph_length", split at each backslash-n, segments at
    // least "paragraph_width" wide wrapped at spaces.
    std::vector<t_line> Layout(const char* text, const TextWidthFn& width);

    CScriptGlobalVar& GetVar(EVar var) { return m_vars[var]; }

    int32_t enabled = 0;  // reflected

private:
    // Wraps one segment into lines.
    void Wrap(const std::string& segment, float limit, float char_width, const TextWidthFn& width,
              std::vector<t_line>* lines);

    std::array<CScriptGlobalVar, CV_COUNT> m_vars;
    CClientGame::t_private_event* m_node = nullptr;
};
