// Questions about the adapter and the device that the core, the launcher and
// the render backend ask as plain functions: display modes and refresh
// rates, shader models, vendor extensions, and the vendor's alpha-to-coverage
// switch carried by the point-size state.
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <vector>

class CRendDevice;

// The display modes of adapter 0 in the engine formats A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5,
// A1R5G5B5, A4R4G4B4, X4R4G4B4 (in this order), built once on first use.
const std::vector<D3DDISPLAYMODE>& GetDisplayModeList();
// Replaces the list, for tests; later calls answer this one.
void SetDisplayModeList(std::vector<D3DDISPLAYMODE> modes);

// 1 when the list holds a mode of that size and engine pixel format with the refresh rate (any
// rate when refresh is 0).
int IsDisplayModeSupported(int width, int height, int refresh, int engine_format);
// The refresh rate when a mode of that size has it, else the highest rate of that size; -1 when
// there is no mode of that size. The format is not considered.
int GetBestRefreshRate(int width, int height, int refresh);

// The capability record's vertex shader major version is above 2.
int SupportsVertexShader3(CRendDevice* device);
// Direct3D accepts the vendor's "INST" surface format (geometry instancing on shader model 2).
int SupportsInstancingFormat(CRendDevice* device);
// A debug Direct3D run time is loaded: never, on the layer.
int IsDebugRuntime();
// Pixel shader 3.0 and above: 1; below 2.0: 0; in between, whether D3DX names "ps_2_b"
// (respectively "ps_2_a") the best pixel shader profile of the device.
int SupportsPixelShader2b(CRendDevice* device);
int SupportsPixelShader2a(CRendDevice* device);

// Pushes RENDERSTATE_POINTSIZE with the four-character code A2M1 (flag set) or A2M0; off pops it.
void AlphaToCoverageOn(CRendDevice* device, int flag);
void AlphaToCoverageOff(CRendDevice* device);
