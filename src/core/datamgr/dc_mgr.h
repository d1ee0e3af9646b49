// CDCMgr: the data-container manager. It reads the container templates
// (DATA\DC.TEMPLATES\*.dc_def of the data folder on disk, not of the
// archives), makes containers from them, loads and saves the DC library
// (DATA\DC.LIB\<name>, a binarized token stream: the factory name, then the
// object's own stream form) and shares loaded containers by name, letter case
// ignored, with reference counts.
//
// Lifecycle: the core creates it at start-up, after the data-extension server
// (the templates' "dde_ext" names are checked against it), and deletes it at
// shutdown, which deletes every container still held (logged) and template.
//
// Template file: templates up to the end of the file, each a name (string or
// identifier), "{", key-value pairs, "}". Keys (letter case ignored):
// "factory" (a later one replaces an earlier one) and "dde_ext" (appended when
// the server declares that extension, else reported and left out).
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDataContainer;
class CEngineCore;

class CDCMgr : public CBaseObject {
public:
    struct t_template {
        CSharedStr name;
        CSharedStr factory;
        std::vector<CSharedStr> extensions;
    };
    struct t_dc {
        CSharedStr name;
        std::unique_ptr<CDataContainer> object;
        int32_t ref_cnt;
    };

    // The templates' folder, their pattern and the library folder (engine paths).
    static constexpr const char* kTemplateFolder = "DATA\\DC.TEMPLATES";
    static constexpr const char* kTemplatePattern = "*.dc_def";
    static constexpr const char* kLibraryFolder = "DATA\\DC.LIB";
    // The format version a library file is read with.
    static constexpr int kLibraryVersion = 15;

    // Uses the core's streams, factories and data-extension server; reads the templates.
    explicit CDCMgr(CEngineCore* core);
    ~CDCMgr() override;
    CDCMgr(const CDCMgr&) = delete;
    CDCMgr& operator=(const CDCMgr&) = delete;

    // Reads every template file (in name order), logs the count and the errors and, with errors,
    // shows one message box → 1.
    virtual int LoadTemplates();
    // Appends every template name, in name order → 1.
    virtual int GetTemplateNames(std::vector<std::string>& names);
    // A new container of the template's factory with its extensions, bound at once; null when the
    // template or its factory does not exist (or the factory makes no container).
    virtual CDataContainer* CreateFromTemplate(const char* name);
    // A new container read from the library (owned by the caller), or null.
    virtual CDataContainer* LoadDC(const char* name);
    // The shared container of that name, loaded on first use (named after it), one reference
    // more; null when it cannot be loaded.
    virtual CDataContainer* AcquireDC(const char* name);
    // One reference less for the shared container (deleted at 0) → 1; 0 when it is not the
    // container the cache holds under its name.
    virtual int ReleaseDC(CDataContainer* object);
    // Writes the factory name and the container into the library file → the container's result;
    // 0 when the file cannot be created or the container was made by no factory.
    virtual int SaveDC(const char* name, CDataContainer* object);

    // Reads one template file → 1 when read to its end; 0 when it cannot be opened or at a syntax
    // error (templates completed before it stay).
    int ProcessFile(const char* path);
    const t_template* FindTemplate(const char* name) const;
    // References of the shared container of that name, 0 when not cached.
    int GetRefCount(const char* name) const;

private:
    struct t_nocase_less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // Registers a completed template, replacing (reported) one of the same name.
    void AddTemplate(std::unique_ptr<t_template> templ, const char* stream_name);

    CEngineCore* m_core;
    std::map<std::string, std::unique_ptr<t_template>> m_templates;
    std::map<std::string, std::unique_ptr<t_dc>, t_nocase_less> m_cache;
};
