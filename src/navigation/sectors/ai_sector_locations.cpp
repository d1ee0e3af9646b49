// The AI locations of a full build: AI nodes of the navigation graphs and
// cover objects sorted into the sectors they stand on.
#include "navigation/sectors/ai_sector_subdiv.h"

void CAISectorSubdiv::BuildAINodes() {}

void CAISectorSubdiv::CollectCoverLocations() {}
