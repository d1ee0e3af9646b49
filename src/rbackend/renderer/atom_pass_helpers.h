// What the lit atom passes share: the renderer's fields of an atom's sort key
// (the technique index in bits 10-17, the flag byte in bits 20-27) and the
// saving of a stage's filter states around a pass that sets them from
// tex_filter. Main thread only.
#pragma once

#include "mesh/render_atom.h"
#include "render/rend_device.h"

#include <cstdint>

namespace atom_pass {

constexpr uint32_t kTechniqueShift = 10;
constexpr uint32_t kTechniqueMask = 0xFFu << kTechniqueShift;
constexpr uint32_t kFlagShift = 20;
constexpr uint32_t kFlagMask = 0xFFu << kFlagShift;
// Bits of the flag byte.
constexpr uint32_t kFlagTranslucent = 0x1;
constexpr uint32_t kFlagAlphaTested = 0x2;

inline int TechniqueOf(const CRenderAtom& atom) { return int((atom.sort_key & kTechniqueMask) >> kTechniqueShift); }
inline uint32_t FlagsOf(const CRenderAtom& atom) { return (atom.sort_key & kFlagMask) >> kFlagShift; }

inline void SetSortFields(CRenderAtom& atom, int technique, uint32_t flags)
{
    atom.sort_key = (atom.sort_key & ~(kTechniqueMask | kFlagMask)) | (uint32_t(technique) << kTechniqueShift) |
                    (flags << kFlagShift);
}

constexpr int kFilterKinds[4] = {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER, SAMPLER_MAXANISOTROPY};

// Saves the stage's filter states (the pass then sets them from tex_filter).
inline void PushFiltering(CRendDevice* device, int stage)
{
    for (int kind : kFilterKinds)
        device->SaveSamplerState(stage, kind);
}

inline void PopFiltering(CRendDevice* device, int stage)
{
    for (int kind : kFilterKinds)
        device->PopSamplerState(stage, kind);
}

}  // namespace atom_pass
