/*
 * Turns a container into tokens and back, and registers the factory that makes an empty one. Read
 * fills the extension name list first and the records second, because CPart::GetDDEClassNames
 * hands that list to the record code as the class chain. Write keeps the same order.
 */
#include "core/datamgr/data_container.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"

CRTTI CDataContainer::ms_rtti("CDataContainer", sizeof(CDataContainer), &CBaseObject::ms_rtti);

namespace {

int RegisterDataContainer(CEngineCore* core)
{
    return RegisterCoreFactory(core, CDataContainer::kFactoryName, [] { return new CDataContainer; });
}

// The initialiser is run for its side effect of putting RegisterDataContainer on the core's link
// list.
const int g_data_container_registered = AddCoreLink(RegisterDataContainer);

// The next INTEGER → true and its value.
bool NextContainerInt(CIStream* stream, int32_t* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    *out = token.value.i;
    return token.kind == TK_INTEGER;
}

} // namespace

int CDataContainer::CPart::GetDDEClassNames(const char** names, int* count, int capacity)
{
    for (const CSharedStr& name : m_owner.m_ext_names) {
        if (!AppendDDEClassName(names, count, capacity, name.GetTextOrEmpty()))
            return 0;
    }
    return CDDE_Interface::GetDDEClassNames(names, count, capacity);
}

int CDataContainer::Read(CIStream* stream)
{
    int32_t version = 0;
    int32_t count = 0;
    if (!NextContainerInt(stream, &version) || !NextContainerInt(stream, &count))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        CToken token = stream->NextToken();
        // The text has to be taken before Clear. Names are appended, so a container that already
        // has some keeps them.
        if (token.kind == TK_STRING)
            AddExtensionName(token.text);
        token.Clear();
        if (token.kind != TK_STRING)
            return 0;
    }
    return m_dde.Read(stream);
}

int CDataContainer::Write(COStream* stream)
{
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(m_ext_names.size())))
        return 0;
    for (const CSharedStr& name : m_ext_names) {
        if (!stream->WriteString(name.GetTextOrEmpty()))
            return 0;
    }
    return m_dde.Write(stream);
}
