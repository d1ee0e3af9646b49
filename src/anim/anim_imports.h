// What the animation subsystem needs of the subsystems after it: interfaces
// that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CMAnimEventTarget  (manim_node.h) the receivers of node events: the owners of
//                      animated objects (game objects; cinematics actors) implement
//                      OnEvent, which takes a notify's Crc32 or a command's text, and
//                      hand themselves to the sequencer's graph instances
//   CLipSyncSentence   (below) a spoken sentence of the lip-sync manager (the editor and
//                      tool support): the facial node's runtime context keeps a pointer to
//                      it while it speaks and does not own it
//
// The meta-animation sequencer, which links graphs (CMAnimLinkTarget), holds the
// shared inputs (CMAnimSharedInputs) and evaluates the graph instances
// (CMAnimUserVars, CMAnimEvalCtx), is the animation subsystem's own.
#pragma once

#include "anim/manim_node.h"

// A lip-sync sentence: its phonemes over time.
class CLipSyncSentence {
public:
    virtual ~CLipSyncSentence() = default;
    // The length of the sentence in seconds.
    virtual float GetDuration() = 0;
    // The phoneme code at the time (seconds from the sentence start): 0..39, 40 silence. first is
    // not used by the facial node; next receives the time from the start at which the next phoneme
    // begins.
    virtual int GetPhonemeAt(float time, float* first, float* next) = 0;
};
