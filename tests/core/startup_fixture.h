// Fixture of the core's start-up and services: a temporary working folder and
// user folder, the data files a test writes into them, and test components
// (registered in core_test_components.cpp) that record what the core does
// with them in one journal.
#pragma once

#include "core_fixture.h"
#include "core/server/core_factory.h"
#include "foundation/fs_fixture.h"
#include "foundation/kernel/html_log.h"
#include "foundation/object/sound_emitter.h"
#include "support/html_log_lines.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core_test {

// What the test components did, in order; cleared by each StartupTest.
std::vector<std::string>& Journal();
void Record(const std::string& line);
// The journal's lines that begin with the prefix, in order.
std::vector<std::string> JournalLines(const std::string& prefix);

// How the test components answer; reset by each StartupTest.
struct t_component_settings {
    int core_render_init = 1;
    int null_sound_init = 1;
    int register_twice = 0;  // the registration callback registers "game_server" a second time
    int hw_instancing = 0;
    int ati_instancing = 0;
    int nv_query = 0, nv16 = 0, nv32 = 0;
    int ati_query = 0, ati16 = 0, ati32 = 0;
    int scene_read = 1;  // the test scene's read result
    int shipped_renderer = 0;  // the test renderer also registers as CEngineCore::kShippedRenderer
    uint32_t last_loader_id = 0;  // the last id a recording loader handed out
};
t_component_settings& Settings();

// What the test render device did with shaders and textures ("load <name> -> <handle>", "release
// <handle>", "texture <name> flags <flags> -> <handle>", "release texture <handle>"), apart from
// the journal; tests clear it themselves.
std::vector<std::string>& DeviceLog();

// A sound shader the test sound system played; tests clear the list themselves. The sound plays
// while its record lives: its emitter goes with the record.
struct t_played_sound {
    std::string shader;
    Vec3 position;          // where the position source put it, then where the emitter was moved
    bool with_listener = false;
    float volume = 0.0f;    // gain scale plus offset, then what was set on the emitter
    std::shared_ptr<CSoundEmitter> emitter;
};
std::vector<t_played_sound>& PlayedSounds();

// A core-event listener that counts the events of each row.
class CEventCounter : public CBaseObject {
public:
    int OnNotify(CCoreEvent* event) override
    {
        for (int id = 0; id < CE_COUNT; ++id) {
            if (event->Is(ECoreEventId(id)))
                ++m_counts[id];
        }
        return 1;
    }
    int m_counts[CE_COUNT] = {};
};

using test_support::t_log_line;

// A started kernel in a fresh working folder (the current folder while the test runs) with a
// fresh user folder ($XDG_DATA_HOME).
class StartupTest : public LoggingTest {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Writes the bytes to the file under the working folder (folders made as needed).
    void Write(const std::string& relative, const std::string& bytes) { fixture::WriteFile(m_dir / relative, bytes); }
    std::string Read(const std::string& relative) { return fixture::ReadHostFile(m_dir / relative); }
    // A core.ini that names the renderer backend and the sound system (and sets xres and volume).
    static std::string CoreIni(const std::string& renderer, const std::string& sound, int xres = 1024,
                               const char* volume = "0.5");
    // core.exec naming the test games, with further lines.
    static std::string CoreExec(const std::string& more = "", const std::string& variables = "");
    // core.ini and core.exec that start with the test components.
    void WriteStartableData();
    // Removes the profile folder (and the core.ini a previous core wrote there).
    void ForgetProfile();
    // Constructs the core (reading users.ini) and runs Init with the user-name override → Init's result.
    int StartCore(const char* user_name = nullptr);

    // The paragraphs of the HTML log so far.
    std::vector<t_log_line> LogLines() const;
    std::vector<std::string> LogTexts(uint32_t colour = 0) const;
    // The paragraphs' texts that contain the text.
    std::vector<std::string> LogWith(const std::string& text) const;
    // The profile folder's host path.
    std::string ProfileDir() const;

    fixture::TempDir m_dir;
    std::unique_ptr<CEngineCore> m_engine;
    CEventCounter m_events;  // outlives the core; a test registers it with the core

private:
    std::string m_old_cwd;
    std::optional<std::string> m_old_env[3];
};

// True when the texts hold the expected prefixes in this order (others may come between).
using test_support::InOrder;

} // namespace core_test
