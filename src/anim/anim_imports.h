// What the animation subsystem needs of the subsystems after it: interfaces
// that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CMAnimEventTarget  (manim_node.h) the receivers of node events: the owners of
//                      animated objects (game objects; cinematics actors) implement
//                      OnEvent, which takes a notify's Crc32 or a command's text, and
//                      hand themselves to the sequencer's graph instances
//   CLipSyncSentence   (below) a spoken sentence of the lip-sync manager (the editor and
//                      tool support): the facial node's runtime context keeps a pointer to
//                      it while it speaks and does not own it
//   IAnimShapeService  (below) the collision shapes of models: the physics library sets it at
//                      start-up (SetAnimShapeService) over its engine's shape registry; without
//                      it models keep no shapes (their definitions are skipped) and draw none
//
// The meta-animation sequencer, which links graphs (CMAnimLinkTarget), holds the
// shared inputs (CMAnimSharedInputs) and evaluates the graph instances
// (CMAnimUserVars, CMAnimEvalCtx), is the animation subsystem's own.
#pragma once

#include "anim/manim_node.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <functional>

class CBaseObject;
class CEngineCore;
class CIStream;
class CMesh;
class COStream;
class CPhysObjBase;
class CRendDevice;

// A lip-sync sentence: the phoneme track of one voice line, made and owned by the lip-sync
// manager (editor library; PhonemeCodeFromName and the phoneme set live there). Codes run
// 0..39, 40 standing for no phoneme. Not registered: it reports CBaseObject's descriptor.
class CLipSyncSentence : public CBaseObject {
public:
    // One key: the phoneme code from start to end (seconds from the sentence start).
    struct t_phoneme_key {
        float start;
        float end;
        int32_t code;
    };

    // Reads one record (name, key count, keys) from the stream, keys sorted → 1; 0 on a token of
    // the wrong kind (the keys read so far stay).
    virtual int Read(CIStream* stream) = 0;
    // Writes the record (a code without a name as "?") → 1.
    virtual int Write(COStream* stream) = 0;
    // The name, or null when none is set; the text belongs to the sentence.
    virtual const char* GetName() = 0;
    // Replaces the name (null clears it) → 1.
    virtual int SetName(const char* name) = 0;
    // Always "".
    virtual const char* GetText() = 0;
    // Seconds: the end of the last-starting key as read, 0 for a sentence never read.
    virtual float GetLength() = 0;
    virtual int GetPhonemeCount() = 0;
    // The code holding at time t and, in *until, the time the next key starts (the end of the
    // last key after it); 40 and *until untouched without keys. spare is not used.
    virtual int GetPhonemeAt(float t, float* until, float* spare) = 0;
    // The code of key index; 40 outside the keys.
    virtual int GetPhonemeCode(int index) = 0;
    // Appends the key → 1; 0 and nothing appended for a name outside the phoneme set.
    virtual int AddPhoneme(float start, float end, const char* name) = 0;
    // Orders the keys by start → 1.
    virtual int SortPhonemes() = 0;
};

// The physics engine's collision shapes as animated objects hold them: named, shared through the
// engine's registry with reference counts. A shape is the engine's object; the animated object
// only keeps the pointer and hands it back here. Main thread only.
class IAnimShapeService {
public:
    // A mesh of the model being read by its name in the model (null when it has none).
    using t_mesh_lookup = std::function<CMesh*(const char* source_name)>;

    virtual ~IAnimShapeService() = default;
    // The shape registered under the name with one reference more, or null.
    virtual CBaseObject* AcquireShape(CEngineCore* core, const char* name) = 0;
    // A new unregistered shape with the name and source name, or null when the engine makes none.
    virtual CBaseObject* CreateShape(CEngineCore* core, const char* name, const char* source_name) = 0;
    // Reads the shape's definition from the stream (the plain lexer pushed), binding its meshes
    // through the lookup → 1; 0 on a wrong token.
    virtual int ReadShape(CBaseObject* shape, CIStream* stream, const t_mesh_lookup& meshes) = 0;
    // 1 when the shape is fit for use.
    virtual int IsShapeUsable(CBaseObject* shape) = 0;
    // Registers a new shape under its name with one reference → 1; 0 when the name is taken.
    virtual int RegisterShape(CEngineCore* core, CBaseObject* shape) = 0;
    // One reference less on a registered shape (the last deletes it); an unregistered one is deleted.
    virtual void ReleaseShape(CEngineCore* core, CBaseObject* shape) = 0;
    // The registry name, and the name in the model; null when the shape has none.
    virtual const char* GetShapeName(CBaseObject* shape) = 0;
    virtual const char* GetShapeSourceName(CBaseObject* shape) = 0;
    // Writes the definition (the plain lexer pushed) → 1 or 0.
    virtual int WriteShape(CBaseObject* shape, COStream* stream) = 0;
    // Draws the shape in the colour (32-bit ARGB) under the device's current world transform.
    virtual void DrawShape(CBaseObject* shape, CRendDevice* device, uint32_t colour) = 0;
    // Makes the shape the geometry of the physics object (its SetCDShape) → that answer; 0 for an
    // object that is not one of the engine's shapes. (Only the engine knows its shape class.)
    virtual int BindShape(CBaseObject* shape, CPhysObjBase* object) = 0;
};

// Sets the service (null: none) → the previous one.
IAnimShapeService* SetAnimShapeService(IAnimShapeService* service);
// The service, or null.
IAnimShapeService* GetAnimShapeService();
