// CLightNodeCD: the interface through which the render back end finds which
// dynamic lights touch which scene nodes. The back end's sweep-and-prune of
// lights against nodes implements it (registered with this class as its
// parent). The first nine operations are the implementation's; the last two,
// the statistics line and the debug boxes, answer 0 unless it overrides them.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CRendDevice;
class CObjList;

class CLightNodeCD : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Builds the light-versus-node structure for the frame.
    virtual int Build(void* frame) = 0;
    // The nodes that the light touches.
    virtual int GetLightNodes(CBaseObject* light, CObjList* out) = 0;
    // The lights that touch the node.
    virtual int GetNodeLights(CBaseObject* node, CObjList* out) = 0;
    // → 1 with the value of the entry with that key, 0 when there is none.
    virtual int LookupEntry(uint32_t key, uintptr_t* out_value) = 0;
    // The implementation's entry array and its count.
    virtual const void* GetEntries(int* out_count) = 0;
    // Stores the integer → 1.
    virtual int SetSetting(int value) = 0;
    // The statistic printed as "L".
    virtual int GetStatistic() = 0;
    // The implementation answers 0.
    virtual int Hook() = 0;
    // Hands the call on to the implementation's light occlusion cache.
    virtual int ForwardToOcclusionCache(void* request) = 0;
    // Draws the statistics line at (x, y) through the device's 2-D layer → 0 here.
    virtual int DrawStats(int x, int y, CRendDevice* device);
    // Draws the entries as debug boxes → 0 here.
    virtual int DrawDebug(CRendDevice* device);
};
