// What the editor and tool support needs of later subsystems: nothing, it is
// the last library. What it fills in for earlier ones:
//   CLipSyncSentence  (anim_imports.h) CLipSyncSentenceImpl, the sentence the facial node reads
//   "lipsync_mgr"     (the core's start-up and its path step "lipsync") CLipSyncMgrImpl
//   CLipSyncMgr       (gameobjects_imports.h) CLipSyncMgrImpl, through which the agents' facial
//                     controller looks sentences up
#pragma once
