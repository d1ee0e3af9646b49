#include "scene/object/geometry_node.h"

CRTTI CGeometryNode::ms_rtti("CGeometryNode", sizeof(CGeometryNode), &CSceneObject::ms_rtti);

int CGeometryNode::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CGeometryNode") &&
           CSceneObject::GetDDEClassNames(names, count, capacity);
}

int CGeometryNode::EnablePhysics(int) { return 1; }

int CGeometryNode::VisitMeshParts(IMeshPartVisitor*) { return 1; }

int CGeometryNode::CollideParts(const ObbRecord&, std::vector<t_part_triangle>*) { return 0; }

int CGeometryNode::WriteModelRef(COStream*, int) { return 0; }

int CGeometryNode::WriteModelData(COStream*) { return 0; }

int CGeometryNode::DrawDebugShapes(CRendDevice*, uint32_t) { return 0; }
