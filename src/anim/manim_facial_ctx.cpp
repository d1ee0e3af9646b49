/*
 * Records what a face is asked to show: muscle values, an expression blend, a spoken sentence and
 * eye targets. The setters store values and time windows without computing a pose, and the
 * destructor releases the animation sources still held.
 */
#include "anim/anim_engine.h"
#include "anim/anim_imports.h"
#include "anim/manim_world.h"

CMAnimFacialCtx::CMAnimFacialCtx(CEngineCore* core) : CMAnimRuntimeContext(core)
{
    for (int32_t& bone : bones)
        bone = -1;
}

CMAnimFacialCtx::~CMAnimFacialCtx()
{
    for (CAnimSequence*& source : sources)
        if (source) {
            ReleaseAndDelete(source);
            source = nullptr;
        }
}

int CMAnimFacialCtx::SetMuscleValue(int muscle, float value)
{
    if (muscle < 0 || muscle >= kMuscles)
        return 0;
    values[muscle] = value;
    return 1;
}

int CMAnimFacialCtx::SetExpression(const float targets_in[kMuscles], float duration)
{
    for (int m = 0; m < kMuscles; ++m)
        targets[m] = targets_in[m];
    expr_start = now;
    expr_end = now + duration;
    expr_reached = 0.0f;
    return 1;
}

// A code outside 0..kSilence plays as silence. The first one above kSilence is remembered until
// PlaySentence clears it.
int CMAnimFacialCtx::CheckPhoneme(int phoneme)
{
    if (phoneme >= 0 && phoneme <= kSilence)
        return phoneme;
    if (phoneme_fault < 0)
        phoneme_fault = phoneme;
    return kSilence;
}

int CMAnimFacialCtx::PlaySentence(CLipSyncSentence* spoken, float start, float weight)
{
    sentence = spoken;
    sentence_start = start;
    sentence_weight = weight;
    // Cleared before the CheckPhoneme call below, or a fault in the opening phoneme would be
    // wiped.
    phoneme_fault = -1;
    phoneme_warned = false;
    float until = 0.0f, spare = 0.0f;
    sentence_end = start + (spoken ? spoken->GetLength() : 0.0f);
    prev_phoneme = next_phoneme = spoken ? CheckPhoneme(spoken->GetPhonemeAt(0.0f, &until, &spare)) : kSilence;
    prev_change = next_change = start;
    return 1;
}

void CMAnimFacialCtx::SetEyeTargets(const Vec3* eye0, const Vec3* eye1)
{
    // A missing eye target is marked by an x of -1e9.
    eye_targets[0] = eye0 ? *eye0 : Vec3(-1e9f, 0.0f, 0.0f);
    eye_targets[1] = eye1 ? *eye1 : Vec3(-1e9f, 0.0f, 0.0f);
}
