#include "gameplay/hud/custom_hud.h"

CRTTI CCustomHUD::ms_rtti("CCustomHUD", sizeof(CCustomHUD), &CBaseObject::ms_rtti);
