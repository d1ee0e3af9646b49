/*
 * Holds one file-local pointer for each of four interfaces, behind setter and getter pairs;
 * nothing is owned or checked, and a getter answers null until its setter has installed something.
 */
#include "sound/sound_imports.h"

namespace {

// Constant initialisation sets these pointers before static initialisers run, so an early install
// is not overwritten.
ISoundAIHandoff* g_ai_handoff = nullptr;
ISoundLineQuery* g_line_query = nullptr;
ISoundText2D* g_text_2d = nullptr;
ISoundMusicClock* g_music_clock = nullptr;

} // namespace

void SetSoundAIHandoff(ISoundAIHandoff* handoff) { g_ai_handoff = handoff; }

ISoundAIHandoff* GetSoundAIHandoff() { return g_ai_handoff; }

void SetSoundLineQuery(ISoundLineQuery* query) { g_line_query = query; }

ISoundLineQuery* GetSoundLineQuery() { return g_line_query; }

void SetSoundText2D(ISoundText2D* text) { g_text_2d = text; }

ISoundText2D* GetSoundText2D() { return g_text_2d; }

void SetSoundMusicClock(ISoundMusicClock* clock) { g_music_clock = clock; }

ISoundMusicClock* GetSoundMusicClock() { return g_music_clock; }
