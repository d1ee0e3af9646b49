// CTerrainMgr: the scene object through which terrain takes part in a scene.
// It leaves bounds, line traces, visits and drawing to its implementation
// (CTerrainMgrSimple) and adds a debug label drawn on the 2-D layer.
#pragma once

#include "scene/object/geometry_node.h"

class CRendDevice;

class CTerrainMgr : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    explicit CTerrainMgr(CScene* scene) : CGeometryNode(scene) {}

    // Draws the terrain's label at (x, y) through the device's 2-D layer → 1.
    virtual int DrawDebugLabel(float x, float y, CRendDevice* device) = 0;
};
