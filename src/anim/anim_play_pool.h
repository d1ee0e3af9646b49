// The pool of play entries shared by every animation sequencer: freed entries
// are handed out first, others are carved from 16-byte aligned blocks of 16352
// bytes. Made by the first sequencer (AddUser), freed by the last
// (RemoveUser). Main thread only.
#pragma once

#include "anim/anim_sequencer.h"

namespace anim_play_pool {

void AddUser();
void RemoveUser();
// A zeroed entry from the pool.
CAnimSequencer::t_play_entry* Take();
void Give(CAnimSequencer::t_play_entry* entry);
// Entries handed out and not given back (all sequencers).
int64_t LiveCount();

} // namespace anim_play_pool
