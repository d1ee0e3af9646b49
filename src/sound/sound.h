// What the sound subsystem offers the engine. Until the sound system exists it
// holds one stand-in, registered with the core under its final factory name:
//   sound_system_stand_in.cpp  "soundsys_null" (CSoundSystemIface): silent, keeps the volume, hands
//                              out sound ids, plays no sound shader
#pragma once
