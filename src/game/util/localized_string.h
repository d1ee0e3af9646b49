// Localised texts of the game frame by LSTR key, from the core's string table.
#pragma once

class CEngineCore;

// The text the core's string table holds for the key; "undefined lstr" without a core or without
// such an entry. The text belongs to the table (or is a constant).
const char16_t* GetLocalizedString(CEngineCore* core, const char* key);
