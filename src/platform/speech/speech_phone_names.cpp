// The one table between the decoder's phone names and the lip-sync phoneme set.
#include "platform/speech/speech_phonemes.h"

#include <cstring>

namespace {

// Decoder phones whose lip-sync name differs; every other phone keeps its name.
struct t_phone_name {
    const char* phone;
    const char* phoneme;
};
constexpr t_phone_name kSpeechPhoneNames[] = {
    {"SIL", "x"}, {"L", "l"}, {"R", "r"}, {"Y", "y"}, {"W", "w"},  {"M", "m"}, {"N", "n"},
    {"JH", "j"},  {"B", "b"}, {"D", "d"}, {"G", "g"}, {"P", "p"},  {"T", "t"}, {"K", "k"},
    {"Z", "z"},   {"V", "v"}, {"F", "f"}, {"S", "s"}, {"HH", "h"},
};

} // namespace

const char* SpeechPhoneToPhoneme(const char* phone)
{
    if (!phone || !*phone || *phone == '+')
        return nullptr;
    for (const t_phone_name& entry : kSpeechPhoneNames)
        if (std::strcmp(phone, entry.phone) == 0)
            return entry.phoneme;
    return phone;
}
