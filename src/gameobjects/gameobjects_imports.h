// What the game-object library needs of later subsystems.
//
//   CCustomObjectIface  the game-rules subsystem's custom-object part of its
//                       game objects (sensation and damage), answered by
//                       CGameObject::GetCustomObject; only declared here (null
//                       for every class of this library)
//   IGameTimeScale      (below) the game-play game's bullet time, which the
//                       controlled agent's rolls and dives slow down; the
//                       game answers it through QueryInterface (QueryCoreIface)
//   CLipSyncMgr         (below) the lip-sync manager: the sentences of the voice lines
//                       by name, which the agents' facial controller looks up; the
//                       editor library fills it in ("lipsync_mgr")
#pragma once

#include "anim/anim_imports.h"
#include "foundation/object/base_object.h"

class CCustomObjectIface;

// The current game's slow motion: a scale of 0.999 or less starts or continues bullet time at that
// scale, a larger one ends it.
class IGameTimeScale {
public:
    static constexpr const char* kIfaceName = "IGameTimeScale";
    virtual ~IGameTimeScale() = default;
    virtual void SetCustomTimeScale(float scale) = 0;
};

// The manager's interface (the agents' facial controller looks sentences up through it).
class CLipSyncMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Replaces the sentences by the file's → 1 when the whole block read; 0 otherwise (the
    // sentences before the fault stay), or when the file cannot be opened (nothing changed).
    virtual int Load(const char* path) = 0;
    // Writes every sentence in text form → 1; 0 when the file cannot be written (the old file stays).
    virtual int Save(const char* path) = 0;
    // Makes the sentences anew from the waves of the string table's keys and saves them → 1; 0
    // without an extractor, or when waves were found and none gave a sentence (sentences and file
    // kept).
    virtual int Rebuild() = 0;
    // The sentence of the name, letter case ignored, or null; it stays the manager's and lives
    // until the next Load, Rebuild or shutdown. Its name keys the manager's map: never rename it.
    virtual CLipSyncSentence* FindSentence(const char* name) = 0;
    virtual int GetSentenceCount() = 0;
};
