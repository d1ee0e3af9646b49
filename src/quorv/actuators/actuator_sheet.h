// What the flat actuators laid out as a rectangle in the first two axes of a frame share (the glass
// pane, the cloth): their editable points (0 the centre, 1-4 the corners +x +y, -x +y, +x -y,
// -x -y at the half sizes), the ray test against their mesh, and the clone built in place.
#pragma once

#include "foundation/math/matrix44.h"
#include "scene/object/scene_object.h"

class CActuatorMesh;
struct t_trace_query;

// The frame with its translation moved to the point (0: the frame itself); index within 0-4.
Matrix44 RectPointTM(const Matrix44& frame, float sx, float sy, int index);
// Corner index (1-4) moved to the point's coordinates along the frame's first two axes while the
// opposite corner stays; an upper coordinate below the lower one drags the lower along (zero
// extent, never a negative one). The frame's translation becomes the new centre and the half
// sizes half the extents.
void RectMoveCorner(Matrix44* frame, float* sx, float* sy, int index, const Vec3& point);

// A query with flag 0x20000 through a see-through mesh counts in pass_count[1], one with 0x40000
// through a shoot-through mesh in pass_count[0] (both 0); else the segment, taken into the frame,
// against the mesh's triangles → 1 with hits[0] at the world point (the node as object); 0
// without a hit on the segment or when the mesh cannot be locked.
int SheetRayPick(CActuatorMesh& mesh, const Matrix44& frame, CSceneObject* node, t_trace_query& query);

// A new node of the kind in the scene (drawing on the source's mesh device) with the source's
// copy, then built in place (RebuildAsClone); null when the scene refuses it or the copy fails.
template <typename TKind>
CSceneObject* CloneSheet(TKind* source, CScene* scene, const char* class_name)
{
    auto* copy = new TKind(scene, source->GetMesh().GetGivenDevice());
    if (!copy->HasHandle()) {
        ReportRefusedSceneObject(scene, class_name);
        delete copy;
        return nullptr;
    }
    if (!copy->CopyFrom(source)) {
        delete copy;
        return nullptr;
    }
    copy->RebuildAsClone();
    return copy;
}
