#include "sound/sound_imports.h"

namespace {

ISoundAIHandoff* g_ai_handoff = nullptr;

} // namespace

void SetSoundAIHandoff(ISoundAIHandoff* handoff) { g_ai_handoff = handoff; }

ISoundAIHandoff* GetSoundAIHandoff() { return g_ai_handoff; }
