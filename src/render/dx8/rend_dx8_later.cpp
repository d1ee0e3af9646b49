// Operations of the later parts of the Direct3D 9 device: texture surfaces.
// Each answers its failure value (0, null, or nothing) until its part is
// built.
#include "render/dx8/rend_device_dx8.h"

// ---- texture surfaces ----

CTextureSurface* CRendDeviceDX8::CreateTextureSurface()
{
    return nullptr;
}
