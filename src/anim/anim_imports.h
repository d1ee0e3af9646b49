// What the animation subsystem needs of the subsystems after it: interfaces
// that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   CMAnimEventTarget  (manim_node.h) the receivers of node events: the owners of
//                      animated objects (game objects; cinematics actors) implement
//                      OnEvent, which takes a notify's Crc32 or a command's text, and
//                      hand themselves to the sequencer's graph instances
//
// The meta-animation sequencer, which links graphs (CMAnimLinkTarget), holds the
// shared inputs (CMAnimSharedInputs) and evaluates the graph instances
// (CMAnimUserVars, CMAnimEvalCtx), is the animation subsystem's own.
#pragma once

#include "anim/manim_node.h"
