/*
 * Holds each list in a function-local static, so a static initialiser in another source file can
 * append to it whatever order the files are initialised in.
 */
#include "foundation/rtti/link_lists.h"

CCoreLinkList& GetCoreLinkList()
{
    static CCoreLinkList list;
    return list;
}

CGamesLinkList& GetGamesLinkList()
{
    static CGamesLinkList list;
    return list;
}

CSceneLinkList& GetSceneLinkList()
{
    static CSceneLinkList list;
    return list;
}

int AddCoreLink(CCoreLinkList::Callback callback)
{
    return GetCoreLinkList().Add(callback);
}

int AddGamesLink(CGamesLinkList::Callback callback)
{
    return GetGamesLinkList().Add(callback);
}

int AddSceneLink(CSceneLinkList::Callback callback)
{
    return GetSceneLinkList().Add(callback);
}
