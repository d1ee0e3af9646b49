// CSBRender: the sun's cascaded shadow maps of one frame.
#include "rbackend/shadow/sb_render.h"

#include "rbackend/shadow/csm_params.h"

bool CSBRender::CSM_UpdateFrame(t_csm_params*)
{
    return false;
}
