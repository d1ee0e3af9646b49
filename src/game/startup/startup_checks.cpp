/*
 * Puts questions about the machine to the hardware interface and reports shortfalls in message
 * boxes. A failing check that must stop the start returns 0 at once, so later checks do not run,
 * while a warning falls through to the next check. The render device must already exist, since its
 * capabilities are read first.
 */
#include "game/startup/startup_checks.h"

#include "foundation/os/cpu.h"
#include "foundation/os/ui.h"
#include "game/startup/startup_hardware.h"
#include "render/gpuid/device_id.h"
#include "render/rend_device.h"

int CheckDirectXVersion(IStartupHardware& hardware)
{
    int major = 0, minor = 0;
    char letter = ' ';
    hardware.QueryDirectXVersion(&major, &minor, &letter);
    // Only the major number decides: 8 stops the start, 9 and 10 pass.
    if (major < 9) {
        InfoBoxText("DirectX 9.0c required !");
        return 0;
    }
    return 1;
}

int CheckProcessorAndGraphics(CRendDevice* device, IStartupHardware& hardware)
{
    const t_caps* caps = device->GetCaps();
    if (!(hardware.GetCpuFeatures() & CPU_FEATURE_SSE)) {
        InfoBoxText("CPU with SSE support required");
        return 0;
    }
    uint32_t device_id = 0, vendor_id = 0;
    if (!hardware.GetGPUIds(&device_id, &vendor_id)) {
        InfoBoxText("Cannot detect GPU");
        return 0;
    }
    const bool nvidia = IsNvidiaGPUIds(int32_t(device_id), int32_t(vendor_id));
    if (!nvidia && !IsAtiGPUIds(int32_t(device_id), int32_t(vendor_id)))
        InfoBoxText("Unsupported GPU");
    const bool shader_model_3 = caps->vs_major >= 3 && caps->ps_major >= 3;
    if (!caps->occlusion_query) {
        InfoBoxText("Occlusion query extension not supported - please update your GPU drivers");
        return 0;
    }
    if (nvidia && shader_model_3) {
        int d16 = 0, d24s8 = 0;
        hardware.ProbeDepthTextureFormats(device, &d16, &d24s8);
        // The NULL target is probed only when at least one depth format works; without one, no
        // warning appears.
        if ((d16 || d24s8) && !hardware.IsNullRenderTargetSupported(device))
            InfoBoxText("Your system does not support NVidia \"NULL render target\" feature, please update your GPU "
                        "drivers");
    }
    return 1;
}
