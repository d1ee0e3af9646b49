// The look-at and aim texts of characters (scene files write them into the
// "lookat" and "aimat" tracks) and what their parse yields. A text is
// comma-separated parts (a comma inside the quoted name does not split):
//   part 0   an integer enable value; 0 disables the form and the other parts are ignored
//   part 1   the object's name in double quotes, shorter than 256 characters, looked up in the scene
//   2 to 4   look-at: an offset from the object's origin; aim: a point relative to the object
//   part 5   look-at: the blend time to the new target; aim: the duration of the change
//   6 to 8   look-at only, when the text has exactly nine parts: the three look-at weights
//            (otherwise 0.33 each)
// An enabled text of fewer than six parts, without the quoted name or with a
// part that is no number fails. The character controllers and the game
// objects' walker share the parse and the record.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>

class CScene;
class CSceneObject;

// The forms of the text, which are also the slots of the record.
enum EAimForm : int32_t { AIM_FORM_LOOK_AT = 0, AIM_FORM_AIM = 1 };

// What ParseAimParams writes. Slot 0 is the look-at, slot 1 the aim; the walker keeps its other
// state beside the record.
struct WalkerAimState {
    int32_t m_enable[2] = {0, 0};              // the enable value of each slot (0: off)
    CObjRef m_object[2];                       // the named object (none when it was not found)
    Vec3 m_point[2];                           // look-at offset, aim point
    float m_time[2] = {0.0f, 0.0f};            // look-at blend time, aim duration
    float m_look_weights[3] = {0.33f, 0.33f, 0.33f};

    // The slot's object while it resolves, else null.
    CSceneObject* GetObject(int32_t slot) const;
};

// Parses the text in the form (AIM_FORM_LOOK_AT or AIM_FORM_AIM) and writes the form's slot (and,
// for the look-at, the weights) → 1; a disabling text writes the enable value 0 only. 0 for a
// null or invalid text, a null record or an unknown form: the record is then unchanged. The name
// is looked up in the scene (null: the object is none).
int ParseAimParams(int32_t form, const char* text, CScene* scene, WalkerAimState* state);
