// CSceneExportASE ("scene_export_ase"): the models of a scene as an ASCII
// scene export (format version 200). Every object that is an animated model
// (CAnimModel or derived) with an animated object is posed (its sequencer's
// matrices made current) and its parts are walked: a part whose mesh has
// faces becomes a GEOMOBJECT named "<object>_<node>" under the matrix
// axis * (world * node * part), with its mesh block unless the mesh is
// deformable; the occluder export writes the welded occluder triangles of the
// parts' meshes instead. The material list holds every material name of the
// meshes with faces once (letter case ignored, the first met kept), numbered
// in name order; faces all carry material id 0.
#pragma once

#include "editor/export/scene_export.h"

class CSceneExportASE : public CSceneExport {
public:
    // 0.
    int QueryFlags() override { return 0; }
    // Header, scene block, material list and geometry → 1; 0 without a stream. A null scene writes
    // an empty material list.
    int ExportScene(CScene* scene, COStream* out) override;
    int ExportFlagged(CScene* scene, COStream* out) override;
    // Header, scene block and the occluder objects, no material list → 1; 0 without a stream.
    int ExportOccluders(CScene* scene, COStream* out) override;

private:
    // The header and, unless occluders, the material list of every model, then the geometry of the
    // objects (all, or those flagged 0x2) with the render or the occluder writer.
    static int Export(CScene* scene, COStream* out, int flagged_only, int occluders);
};
