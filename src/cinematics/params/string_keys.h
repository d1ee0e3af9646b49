// Walking the keys of a string track that the sequence time crossed: the
// half-open interval [from, to) in key order, walked in place (nothing is
// allocated), so a controller fires each key once as the time passes it and a
// key exactly at the current time waits for the next update.
#pragma once

#include "cinematics/params/anim_param_scalar.h"

// Calls fire(text) for every key of the track with from <= time < to, in time order (a key
// without text gives ""); a track that is null or not a string track gives nothing.
template <typename TFire>
void ForEachCrossedKey(CAnimatableParam* param, float from, float to, TFire fire)
{
    auto* texts = dynamic_cast<CAnimatableParamSTRING*>(param);
    for (int key = 0; texts && key < texts->GetNumKeys(); ++key) {
        const float at = texts->GetKeyTime(key);
        if (at >= to)
            break;
        if (at >= from) {
            const char* text = texts->GetKeyString(key);
            fire(text ? text : "");
        }
    }
}
