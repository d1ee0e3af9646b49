// The whole engine on the demo level, started as corvane starts it (window on
// SDL's offscreen driver, the Direct3D layer on Mesa, the silent sound system,
// the whole back end) at 640 x 480 in a temporary copy of the staged demo
// data, with a user folder of its own inside it: the level "demo.scn_txt"
// loaded, its simulation begun and a few warm-up passes of the game loop run.
// Shared by the frame benchmark and the tests that look at the demo level's
// pixels. One engine a process; it shuts down and removes its folder when
// destroyed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CClientGame;
class CEngineCore;
class CGameStub;
class CRendDevice;
class CHLSL_Renderer;
class CScene;
class IDirect3DSurface9;

class CDemoEngine {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kWarmUpPasses = 30;

    // Starts on a copy of the staged demo folder demo_dir (its "core.ini" set to 640 x 480); the
    // declarations of core_vars (such as "string game_client_factory = \"...\";") go last into the
    // copy's "variables Core" block of "core.exec", in place of the copy's own values.
    // With a fixed_step above 0 the engine runs as the game's fixed-step run does: the program's
    // clock is the virtual one, moved by the step after every pass, and the game time steps by it
    // from the level's start, warm-up included. The fixed seed alone does not make two runs the
    // same: the warm-up's game time and the sound system's clock follow the real one, and a sound
    // cue that restarts when its sound has played draws from the generator the AI draws from.
    explicit CDemoEngine(const char* demo_dir, const std::vector<std::string>& core_vars = {},
                         float fixed_step = 0.0f);
    ~CDemoEngine();
    CDemoEngine(const CDemoEngine&) = delete;
    CDemoEngine& operator=(const CDemoEngine&) = delete;

    // The client game with the level loaded; null when the start failed.
    CClientGame* Game() const { return m_game; }
    CRendDevice* Device() const;
    // The core; null when the start failed before making it.
    CEngineCore* Core() const;
    // The level's scene; null when the start failed.
    CScene* Scene() const;
    // Runs count passes of the game loop (an iteration and its frame's end). Only the last pass
    // draws: the others step the game as the client's fast simulation does, which is all a check
    // that reads the game's state, or the last frame's pixels through Finish, needs.
    void RunFrames(int count);
    // Runs passes, none drawn, while going answers true, at most most of them, calling each (when
    // given) after every pass → the passes run. For a check that waits on the game's state.
    int RunFramesWhile(int most, const std::function<bool()>& going, const std::function<void()>& each = nullptr);
    // The core's renderer back end; null when it is not the shader renderer.
    CHLSL_Renderer* Renderer() const;
    // The game time after the warm-up passes.
    float StartTime() const { return m_start_time; }
    // Waits for the frame's drawing by reading the back buffer into system memory, then presents it.
    void Finish();
    // The frame last read by Finish, row by row (0xAARRGGBB); empty when it cannot be read.
    std::vector<uint32_t> Pixels() const;

private:
    void Start();
    // After each pass: the virtual clock moves by the fixed step (with one).
    void AdvanceClock() const;

    std::filesystem::path m_dir;
    std::string m_old_cwd;
    std::unique_ptr<CGameStub> m_stub;
    CClientGame* m_game = nullptr;
    IDirect3DSurface9* m_back = nullptr;
    IDirect3DSurface9* m_copy = nullptr;
    float m_start_time = 0.0f;
    float m_fixed_step = 0.0f;
    bool m_read = false;  // the last Finish read the frame
};

// Runs count passes of the game's loop, calling each (when given) after every pass; as
// CDemoEngine::RunFrames, only the last pass draws.
void RunGameFrames(CClientGame* game, int count, const std::function<void()>& each = nullptr);
