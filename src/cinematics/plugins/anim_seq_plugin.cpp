/*
 * Provides two sequence tools and registers their makers with the core under their factory names,
 * through a link added during static initialisation. Neither tool keeps state between calls. The
 * speed tool walks one controller's tracks in index order, changes those of the transform kind and
 * gives up at the first failure.
 */
#include "cinematics/plugins/anim_seq_plugin.h"

#include "cinematics/controllers/animatable_base.h"
#include "cinematics/params/anim_param_tm.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

#include <cstring>

CRTTI CAnimSeqPluginBase::ms_rtti("CAnimSeqPluginBase", sizeof(CAnimSeqPluginBase), &CBaseObject::ms_rtti);

namespace {

int RegisterAnimSeqPlugins(CEngineCore* core)
{
    // The single & evaluates both registrations even when one returns 0, where && could leave the
    // second tool unregistered.
    return RegisterCoreFactory(core, CAnimSeqPluginTest::kFactoryName, [] { return new CAnimSeqPluginTest; }) &
           RegisterCoreFactory(core, CAnimSeqPluginSpeedLinearize::kFactoryName,
                               [] { return new CAnimSeqPluginSpeedLinearize; });
}

[[maybe_unused]] const int g_anim_seq_plugins_registered = AddCoreLink(RegisterAnimSeqPlugins);

}  // namespace

int CAnimSeqPluginTest::ProcessController(CAnimationSequence*, CAnimatableBase*) { return 1; }

int CAnimSeqPluginSpeedLinearize::ProcessController(CAnimationSequence*, CAnimatableBase* controller)
{
    if (!controller)
        return 0;
    for (int i = 0; i < controller->GetParamCount(); ++i) {
        CAnimatableParam* param = controller->GetParam(i);
        if (!param)
            return 0;
        const char* kind = param->GetFactoryName();
        if (!kind || std::strcmp(kind, CAnimatableParamTM::kFactoryName) != 0)
            continue;
        auto* track = dynamic_cast<CAnimatableParamTM*>(param);
        if (!track || !track->Linearize())
            return 0;
    }
    return 1;
}
