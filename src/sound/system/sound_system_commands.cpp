// The sound system on configuration paths: its reverb and EAX commands and
// the path element "music_sys".
#include "sound/system/music_system.h"
#include "sound/system/sound_system.h"

#include "foundation/ntuple/ntuple.h"

#include <strings.h>

namespace {

// One command: its name and what it does with the parameters → 1 and the answer, or 0 when a
// parameter is missing or of another kind.
struct t_command {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and get the sound
    // system as a parameter. The answer is written only when 1 is returned.
    int (*run)(CSoundSystem& sound, const CNTuple& args, int32_t* answer);
};

// The float parameter at the index → 1, or 0 when it is missing or no number.
int FloatParam(const CNTuple& args, int32_t index, float* value)
{
    // The size is tested first so that GetFloat is not asked for an item past the end.
    return args.GetSize() > index && args.GetFloat(index, value);
}

const t_command kCommands[] = {
    {"ReverbOn",
     [](CSoundSystem& s, const CNTuple&, int32_t* answer) {
         *answer = s.ReverbOn();
         // This 1 says the command was accepted; the back-end's own result travels in the answer
         // and may be 0, as with the default ReverbOn.
         return 1;
     }},
    {"ReverbOff",
     [](CSoundSystem& s, const CNTuple&, int32_t* answer) {
         *answer = s.ReverbOff();
         return 1;
     }},
    {"SetReverbPreset",
     [](CSoundSystem& s, const CNTuple& args, int32_t* answer) {
         const char* preset = nullptr;
         float level = 0.0f;
         float decay = 0.0f;
         // The size test must lead, since GetItem(0) is dereferenced next. All three parameters
         // are required: with only a name and a level, the size 2 is not greater than index 2 and
         // nothing is applied.
         if (args.GetSize() < 1 || args.GetItem(0)->tag != CNTuple::TAG_STRING || !args.GetString(0, &preset) ||
             !FloatParam(args, 1, &level) || !FloatParam(args, 2, &decay))
             return 0;
         *answer = s.SetReverbPreset(preset, level, decay);
         return 1;
     }},
    {"SetReverbationLevel",
     [](CSoundSystem& s, const CNTuple& args, int32_t* answer) {
         float level = 0.0f;
         // Only presence and kind are checked; a negative level passes through, as
         // SetReverbationLevel gives it a meaning of its own.
         if (!FloatParam(args, 0, &level))
             return 0;
         *answer = s.SetReverbationLevel(level);
         return 1;
     }},
    {"SetDecayTime",
     [](CSoundSystem& s, const CNTuple& args, int32_t* answer) {
         float seconds = 0.0f;
         if (!FloatParam(args, 0, &seconds))
             return 0;
         *answer = s.SetDecayTime(seconds);
         return 1;
     }},
    {"EnableEAX",
     [](CSoundSystem& s, const CNTuple&, int32_t* answer) {
         // EnableEAX returns nothing, so the answer is a fixed 1, even for a back-end that keeps
         // the empty default.
         s.EnableEAX();
         *answer = 1;
         return 1;
     }},
    {"DisableEAX",
     [](CSoundSystem& s, const CNTuple&, int32_t* answer) {
         s.DisableEAX();
         *answer = 1;
         return 1;
     }},
};

} // namespace

bool CSoundSystem::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* name = nullptr;
    if (path.GetSize() >= 1 && path.GetString(0, &name) && name) {
        for (const t_command& command : kCommands) {
            if (strcasecmp(name, command.name) != 0)
                continue;
            int32_t answer = 0;
            // A known command with bad parameters fails at once and is not offered to the script
            // object; the result stays untouched.
            if (!command.run(*this, args, &answer))
                return false;
            // The command has already run by now, so a caller who passes an empty result loses
            // only the answer.
            if (result.GetSize() >= 1)
                result.SetInt(0, answer);
            return true;
        }
    }
    return CScriptObject::CVarCall(path, args, result);
}

CBaseObject* CSoundSystem::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    // Without a music system the element goes on to the script object like any other name.
    if (m_music && path.GetSize() >= 1 && path.IsString(0, "music_sys")) {
        *consumed = 1;
        // One path element is used up; the object returned stays owned by the sound system.
        return m_music.get();
    }
    return CScriptObject::GetSubObject(path, consumed);
}
