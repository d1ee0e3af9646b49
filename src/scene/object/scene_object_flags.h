// The editor's names of the scene object's flag bits: one label per bit of
// the saved system word and of the user word.
#pragma once

// The label of bit 0-31 of the system flag word ("" for the bits without one); null past 31.
const char* SceneObjectSystemFlagLabel(int bit);
// The label of bit 0-31 of the user flag word (every one "Unassigned"); null past 31.
const char* SceneObjectUserFlagLabel(int bit);
