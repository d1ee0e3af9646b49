// The sound tests' core: its file systems, translator and factories.
#include "support/sound_core.h"

#include "core/translator/resource_translator.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/rtti/link_lists.h"
#include "support/memory_file_system.h"

CSoundTestCore::CSoundTestCore(const char* root)
{
    m_file_system = new CMultiFileSystem(this);
    // With a null root the layered file system gets no Init, and the memory files mounted below
    // are all it is given here.
    if (root)
        m_file_system->Init(root);
    m_files = new CMemoryFileSystem;
    m_file_system->Mount(m_files);
    m_resource_translator = new CResourceTranslator(this);
    GetCoreLinkList().Walk(this);
}

void CSoundTestCore::ReplaceFactory(const char* name, CFunctionFactory::t_make make)
{
    // The old factory is deleted and its entry erased before the new one is registered under the
    // name; an unknown name is simply registered.
    auto found = m_factories.find(name);
    if (found != m_factories.end()) {
        delete found->second;
        m_factories.erase(found);
    }
    RegisterCoreFactory(this, name, std::move(make));
}
