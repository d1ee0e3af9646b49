#include "rbackend/shadow/sb_caster_collector.h"
