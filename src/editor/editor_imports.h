// What the editor and tool support needs of later subsystems: nothing, it is
// the last library. What it fills in for earlier ones:
//   CLipSyncSentence  (anim_imports.h) CLipSyncSentenceImpl, the sentence the facial node reads
//   "lipsync_mgr"     (the core's start-up and its path step "lipsync") CLipSyncMgrImpl
// The agents' facial controller (game objects) looks sentences up through CLipSyncMgr; until the
// game objects declare that interface among their imports it stands in lipsync/lipsync_mgr.h.
#pragma once
