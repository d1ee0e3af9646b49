// "ClientGameEnums": the program's enumeration provider for the client game,
// one object made before main and gone at exit. It names itself and its kind
// ("ENUMPROVIDER") and carries no entries of its own.
#pragma once

#include "foundation/object/base_object.h"

class CClientGameEnums : public CBaseObject {
public:
    static constexpr const char* kName = "ClientGameEnums";
    static constexpr const char* kKind = "ENUMPROVIDER";

    const char* GetProviderName() const { return kName; }
    const char* GetProviderKind() const { return kKind; }
    // Number of entries: none.
    int GetEntryCount() const { return 0; }
};

// The one provider.
CClientGameEnums& GetClientGameEnums();
