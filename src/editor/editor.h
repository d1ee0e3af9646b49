// What the editor and tool support offers: the lip-sync manager with its
// sentences, the phoneme set and the phoneme extraction.
//
// Lifecycle: the core's start-up makes the lip-sync manager by the factory
// "lipsync_mgr" (registered by a core link), after the sound system and
// before the games; the manager loads DATA\LIPSYNC\lipsync.txt at once and
// answers lookups until the core deletes it at shutdown. The command
// "Rebuild" on the path "lipsync" makes the sentences anew from the waves
// under DATA\SOUNDS\CHARACTERS named like the string table's keys.
//
// Imports: editor_imports.h (none: the editor is the last library).
#pragma once

#include "editor/lipsync/phoneme_set.h"          // kPhonemeNone (40), g_PhonemeNames; PhonemeCodeFromName (40 when
                                                 //   unknown), PhonemeNameFromCode (null for 40)
#include "editor/lipsync/lipsync_sentence.h"     // CLipSyncSentenceImpl: the one CLipSyncSentence (anim_imports.h);
                                                 //   Read bounds its reservation, GetPhonemeCode answers 40 outside
#include "editor/lipsync/lipsync_mgr.h"          // CLipSyncMgr (Load, Save, Rebuild, FindSentence ignoring case,
                                                 //   GetSentenceCount), CLipSyncMgrImpl ("lipsync_mgr"; owns its
                                                 //   sentences; Save renames a finished file into place; Rebuild keeps
                                                 //   sentences and file when no wave gives a sentence);
                                                 //   GetLipSyncMgrOf: the core's manager, or null
#include "editor/lipsync/phoneme_extract.h"      // CPhonemeExtract: Extract (a new sentence, the caller's, or 0) over
                                                 //   GetPhonemeText; ReadPhonemeText, the "word"/"phn" reader
#include "editor/lipsync/phoneme_extract_sapi.h" // CPhonemeExtractSAPI: waves through "sndstream_wav" into the
                                                 //   platform's speech layer (0 without its decoder or model)
