#include "rbackend/shadow/csm_fit.h"
