// The start-up's checks of the machine. Each shows its message in an
// information box (owned by the main window) and answers whether the start
// may go on; "Unsupported GPU" and the NULL render-target message only warn.
#pragma once

class CRendDevice;
class IStartupHardware;

// DirectX 9 or later (any minor number and letter) → 1; older: "DirectX 9.0c required !" → 0.
int CheckDirectXVersion(IStartupHardware& hardware);

// The processor and graphics checks on the render device, in order → 1 to go on, 0 to stop:
//   no SSE                         "CPU with SSE support required", stop
//   adapter ids unreadable         "Cannot detect GPU", stop
//   neither NVIDIA nor ATI         "Unsupported GPU", go on
//   no occlusion queries           "Occlusion query extension not supported - please update your GPU drivers", stop
//   NVIDIA with shader model 3, a depth texture format but no "NULL" render target:
//                                  "Your system does not support NVidia \"NULL render target\" feature,
//                                  please update your GPU drivers", go on
int CheckProcessorAndGraphics(CRendDevice* device, IStartupHardware& hardware);
