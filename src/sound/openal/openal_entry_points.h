// The 87 OpenAL 1.1 and ALC entry points the back-end resolves by name, in
// table order, with their pointer types from <AL/al.h> and <AL/alc.h>. The
// library is loaded at run time and never linked: call OpenAL only through
// COpenALTable (a direct call does not link).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

// X(name, pointer type) for every entry point, in table order.
#define CV_OPENAL_ENTRY_POINTS(X) \
    X(alBuffer3f, LPALBUFFER3F) \
    X(alBuffer3i, LPALBUFFER3I) \
    X(alBufferData, LPALBUFFERDATA) \
    X(alBufferf, LPALBUFFERF) \
    X(alBufferfv, LPALBUFFERFV) \
    X(alBufferi, LPALBUFFERI) \
    X(alBufferiv, LPALBUFFERIV) \
    X(alDeleteBuffers, LPALDELETEBUFFERS) \
    X(alDeleteSources, LPALDELETESOURCES) \
    X(alEnable, LPALENABLE) \
    X(alDisable, LPALDISABLE) \
    X(alGenBuffers, LPALGENBUFFERS) \
    X(alGenSources, LPALGENSOURCES) \
    X(alGetBoolean, LPALGETBOOLEAN) \
    X(alGetBooleanv, LPALGETBOOLEANV) \
    X(alGetDouble, LPALGETDOUBLE) \
    X(alGetDoublev, LPALGETDOUBLEV) \
    X(alGetFloat, LPALGETFLOAT) \
    X(alGetFloatv, LPALGETFLOATV) \
    X(alGetInteger, LPALGETINTEGER) \
    X(alGetIntegerv, LPALGETINTEGERV) \
    X(alGetString, LPALGETSTRING) \
    X(alIsExtensionPresent, LPALISEXTENSIONPRESENT) \
    X(alGetProcAddress, LPALGETPROCADDRESS) \
    X(alGetEnumValue, LPALGETENUMVALUE) \
    X(alGetBuffer3f, LPALGETBUFFER3F) \
    X(alGetBuffer3i, LPALGETBUFFER3I) \
    X(alGetBufferf, LPALGETBUFFERF) \
    X(alGetBufferfv, LPALGETBUFFERFV) \
    X(alGetBufferi, LPALGETBUFFERI) \
    X(alGetBufferiv, LPALGETBUFFERIV) \
    X(alDistanceModel, LPALDISTANCEMODEL) \
    X(alDopplerFactor, LPALDOPPLERFACTOR) \
    X(alSpeedOfSound, LPALSPEEDOFSOUND) \
    X(alGetError, LPALGETERROR) \
    X(alGetSource3f, LPALGETSOURCE3F) \
    X(alGetSource3i, LPALGETSOURCE3I) \
    X(alGetSourcef, LPALGETSOURCEF) \
    X(alGetSourcefv, LPALGETSOURCEFV) \
    X(alGetSourcei, LPALGETSOURCEI) \
    X(alGetSourceiv, LPALGETSOURCEIV) \
    X(alIsBuffer, LPALISBUFFER) \
    X(alIsEnabled, LPALISENABLED) \
    X(alIsSource, LPALISSOURCE) \
    X(alListenerf, LPALLISTENERF) \
    X(alListener3f, LPALLISTENER3F) \
    X(alListenerfv, LPALLISTENERFV) \
    X(alListeneri, LPALLISTENERI) \
    X(alListener3i, LPALLISTENER3I) \
    X(alListeneriv, LPALLISTENERIV) \
    X(alGetListenerf, LPALGETLISTENERF) \
    X(alGetListener3f, LPALGETLISTENER3F) \
    X(alGetListenerfv, LPALGETLISTENERFV) \
    X(alGetListeneri, LPALGETLISTENERI) \
    X(alGetListener3i, LPALGETLISTENER3I) \
    X(alGetListeneriv, LPALGETLISTENERIV) \
    X(alSource3f, LPALSOURCE3F) \
    X(alSource3i, LPALSOURCE3I) \
    X(alSourcePause, LPALSOURCEPAUSE) \
    X(alSourcePausev, LPALSOURCEPAUSEV) \
    X(alSourcePlay, LPALSOURCEPLAY) \
    X(alSourcePlayv, LPALSOURCEPLAYV) \
    X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS) \
    X(alSourceRewind, LPALSOURCEREWIND) \
    X(alSourceRewindv, LPALSOURCEREWINDV) \
    X(alSourceStop, LPALSOURCESTOP) \
    X(alSourceStopv, LPALSOURCESTOPV) \
    X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS) \
    X(alSourcef, LPALSOURCEF) \
    X(alSourcefv, LPALSOURCEFV) \
    X(alSourcei, LPALSOURCEI) \
    X(alSourceiv, LPALSOURCEIV) \
    X(alcCreateContext, LPALCCREATECONTEXT) \
    X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT) \
    X(alcProcessContext, LPALCPROCESSCONTEXT) \
    X(alcSuspendContext, LPALCSUSPENDCONTEXT) \
    X(alcDestroyContext, LPALCDESTROYCONTEXT) \
    X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT) \
    X(alcGetContextsDevice, LPALCGETCONTEXTSDEVICE) \
    X(alcGetError, LPALCGETERROR) \
    X(alcOpenDevice, LPALCOPENDEVICE) \
    X(alcCloseDevice, LPALCCLOSEDEVICE) \
    X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT) \
    X(alcGetProcAddress, LPALCGETPROCADDRESS) \
    X(alcGetEnumValue, LPALCGETENUMVALUE) \
    X(alcGetIntegerv, LPALCGETINTEGERV) \
    X(alcGetString, LPALCGETSTRING)

// Keeps the OpenAL functions in one macro that applies its argument X to each pair of name and
// pointer type, so that different expansions of the list (fields, name strings, casts) agree with
// each other without separate copies. The rows are 72 al names followed by 15 alc names, and 72 +
// 15 = 87 gives this constant. The macro does not count its own rows, so adding or removing one
// needs the same change here. Two expansions stay in step because both follow the row order: entry
// i of one belongs to entry i of the other.
constexpr int kOpenALEntryPointCount = 87;
