// Hardware fog around effect draws: linear fog in the colour and range of
// the scene's sky dome, pushed as render states 32 (mode), 31 (colour), 33
// (start) and 34 (end) and popped in reverse. Callers test use_hw_fog; the
// layer applies the states to effect passes through its table fog. A scene
// without a sky dome leaves the states as they are. Main thread only.
#pragma once

class CRendDevice;
struct CRenderView;

void HWFogOn(CRendDevice* device, const CRenderView& view);
void HWFogOff(CRendDevice* device, const CRenderView& view);
