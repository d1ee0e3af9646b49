// What the sound controllers share: the core's sound system, the one-shot
// emitters they keep by handle (the back-end frees a one-shot when it ends,
// so a kept emitter is used only while its handle resolves), the subtitle of
// a voice line, and the check that a key's sound file exists.
#pragma once

#include "foundation/object/obj_ref.h"

class CBaseObject;
class CEngineCore;
class CScene;
class CSoundEmitter;
class CSoundSystem;

// The core's sound system, or null (no core, or no sound system of this kind).
CSoundSystem* SceneSoundSystem(CEngineCore* core);

// A kept one-shot: the handle of the emitter it was started with.
class CKeptEmitter {
public:
    // Keeps the emitter's handle (null: none).
    void Keep(CSoundEmitter* emitter);
    // The emitter while it plays, else null.
    CSoundEmitter* Get() const;
    // Stops and releases the emitter while it plays; forgets it in any case.
    void Stop();

private:
    CObjRef m_ref;
};

// Hands the identifier to the subtitle hook with the game the scene is bound to; nothing without
// scene, game or hook.
void ShowSubtitle(CScene* scene, const char* text);

// 1 when the file exists in the core's file system; else reports "Wave file \"%s\" not found" on
// the reporter → 0.
int CheckWaveFile(CEngineCore* core, const char* path, CBaseObject* reporter);
