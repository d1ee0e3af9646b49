// Scene exporters: components made by factory name that write the models of a
// loaded scene into a token output stream the caller opened (a text stream
// gives a text file). They hold nothing between calls.
#pragma once

#include "foundation/object/base_object.h"

class COStream;
class CScene;

class CSceneExport : public CBaseObject {
public:
    // Flags describing the exporter.
    virtual int QueryFlags() = 0;
    // Every model's render geometry with the material list → 1; 0 without a stream.
    virtual int ExportScene(CScene* scene, COStream* out) = 0;
    // The same for the objects flagged 0x2 only (the material list still lists every model's).
    virtual int ExportFlagged(CScene* scene, COStream* out) = 0;
    // The models' occluder geometry → 1; 0 for an exporter that has none.
    virtual int ExportOccluders(CScene*, COStream*) { return 0; }
};

// The factory of the ASCII scene exporter (CSceneExportASE).
inline constexpr const char* kSceneExportASE = "scene_export_ase";
