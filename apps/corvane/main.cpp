// Corvane: program entry.
#include "foundation/kernel/debug_output.h"

int main()
{
    DebugPrintf("corvane: starting\n");
    return 0;
}
