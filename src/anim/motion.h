// How game objects drive and read characters: the records they use, one
// header a line.
#pragma once

#include "anim/motion_mixer.h"  // CMotionMixer: eight channels of queued, cross-faded motions
#include "anim/anim_adaptor.h"  // CAnimAdaptor, CMetaAnimAdaptor: one playable motion each
#include "anim/bone_access.h"   // CBoneInterface, CBoneControllerImpl, CBoneWeightTable
