// What the editor and tool support offers: the lip-sync manager with its
// sentences, the phoneme set and the phoneme extraction; the editor's
// property values, string enumerators and the string pick dialog; the text
// writer of the ASCII scene export.
//
// Lifecycle: the core's start-up makes the lip-sync manager by the factory
// "lipsync_mgr" (registered by a core link), after the sound system and
// before the games; the manager loads DATA\LIPSYNC\lipsync.txt at once and
// answers lookups until the core deletes it at shutdown. The command
// "Rebuild" on the path "lipsync" makes the sentences anew from the waves
// under DATA\SOUNDS\CHARACTERS named like the string table's keys.
// The core links of enums/str_enum_factories.cpp register "str_strtab",
// "str_enum_sobj" and "ui_picker_pickstr"; property values and pickers are made per use by the
// code that needs them and deleted by it.
//
// Imports: editor_imports.h (none: the editor is the last library).
#pragma once

#include "editor/lipsync/phoneme_set.h"          // kPhonemeNone (40), g_PhonemeNames; PhonemeCodeFromName (40 when
                                                 //   unknown), PhonemeNameFromCode (null for 40)
#include "editor/lipsync/lipsync_sentence.h"     // CLipSyncSentenceImpl: the one CLipSyncSentence (anim_imports.h);
                                                 //   Read bounds its reservation, GetPhonemeCode answers 40 outside
#include "editor/lipsync/lipsync_mgr.h"          // CLipSyncMgrImpl ("lipsync_mgr"): the CLipSyncMgr of
                                                 //   gameobjects_imports.h (Load, Save, Rebuild, FindSentence
                                                 //   ignoring case, GetSentenceCount); owns its
                                                 //   sentences; Save renames a finished file into place; Rebuild keeps
                                                 //   sentences and file when no wave gives a sentence);
                                                 //   GetLipSyncMgrOf: the core's manager, or null
#include "editor/lipsync/phoneme_extract.h"      // CPhonemeExtract: Extract (a new sentence, the caller's, or 0) over
                                                 //   GetPhonemeText; ReadPhonemeText, the "word"/"phn" reader
#include "editor/lipsync/phoneme_extract_sapi.h" // CPhonemeExtractSAPI: waves through "sndstream_wav" into the
                                                 //   platform's speech layer (0 without its decoder or model)
#include "editor/props/property_value.h"          // CPropertyValueBase: texts, kind, accessor; typed getters answer
                                                 //   "", 0, 0.0 or false when GetValue fails; SetValue/GetValue
                                                 //   left to the binding subclass
#include "editor/props/property_value_kinds.h"    // Int/Float (clamped), String (own copy), StringPicker, Bool, Color,
                                                 //   Enum (choices null/0 outside the range)
#include "editor/props/property_value_strset.h"   // CPropertyValueStrSet (items null outside), CPropertyValueCustomStrSet
                                                 //   (items from an editor enumerator, else none)
#include "editor/enums/str_enum.h"               // CStrEnumBase::Enumerate; CreateStrEnumerator (only the editor's
                                                 //   enumerator factories, else null); SplitStrEnumSpec
#include "editor/enums/str_enum_strtab.h"        // CStrTabStrEnum ("str_strtab"): every string-table key
#include "editor/enums/str_enum_sobj.h"          // CSceneObjStrEnum ("str_enum_sobj"): scene-object names a function of
                                                 //   EDITOR\ui_enums.script accepts; 0 for an empty or unknown filter
#include "editor/enums/pick_dlg.h"               // CPickDlgBase, CStrPickDlg::Pick (current value kept without a
                                                 //   choice), CEdAnimationSeq (registered only)
#include "editor/enums/str_pick_dlg.h"           // CStrPickDlgImpl ("ui_picker_pickstr") over CStrSelectDlg
#include "editor/enums/str_select_dlg.h"         // CStrSelectDlg: "Select", a list, OK/Cancel; 0 without a choice
#include "editor/export/ase_writer.h"            // CAseWriter: the ASCII scene export's blocks into a COStream (header,
                                                 //   material list, GEOMOBJECT/NODE_TM, mesh block; a null mesh
                                                 //   writes the counts and "}"); the axis matrix, the bitmap path
