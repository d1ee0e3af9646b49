// The text form of a joint's parameters (physics scripts and saved worlds supply it): any bytes
// must parse without reading past the text, and the block applied must keep the fixed flag bits
// (24, 27, 28) with bit 25 exactly when a break force was read.
#include "physics/core/ph_joint.h"
#include "physics/core/ph_manager.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PHYSICS::CPhManager* manager = [] {
        auto* m = new PHYSICS::CPhManager;
        m->Reset();
        return m;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    PHYSICS::CPhJointF joint(manager);
    joint.SetParams(text.c_str());
    const uint32_t fixed = PHYSICS::PH_JF_NEW | PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX;
    const uint32_t flags = joint.m_params.flags;
    if ((flags & ~PHYSICS::PH_JF_BREAKFORCE) != fixed) {
        fprintf(stderr, "joint params: flag word %#x\n", flags);
        abort();
    }
    if (!(flags & PHYSICS::PH_JF_BREAKFORCE) && joint.m_params.breakforce != FLT_MAX) {
        fprintf(stderr, "joint params: a break force without its flag\n");
        abort();
    }
    return 0;
}
