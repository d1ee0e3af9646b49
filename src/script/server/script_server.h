// The script server: owner of every compiled script of the running engine.
// Objects ask for a script by path; the first request compiles the file,
// later ones share the compiled script by reference count and get their own
// copy of its global variables. Scripts whose files changed are reloaded in
// place (the users are rebound to the new program). The server also keeps
// the registry of shared blocks, the registry of custom value types (with
// the "vector" type made at construction) and the "script_ext" object.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "script/compile/global_block.h"
#include "script/compile/simscript_compiler.h"
#include "script/server/block_registry.h"
#include "script/server/script_ext.h"
#include "script/types/ctype_vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CScriptCustType;
class CScriptObject;
class IScriptCore;

class CScriptServer : public CBaseObject {
public:
    explicit CScriptServer(IScriptCore* core);
    // Reports and frees scripts still referenced.
    ~CScriptServer() override;
    CScriptServer(const CScriptServer&) = delete;
    CScriptServer& operator=(const CScriptServer&) = delete;

    // The server objects load their scripts from: the one constructed last and not yet destroyed.
    static CScriptServer* GetCurrent() { return s_current; }

    // The shared compiled script of folder\name (null folder: "DATA\SCRIPTS"; empty folder: the
    // name alone; paths ignore letter case) with a copy of its template globals in *globals,
    // compiling it on first use (includes from include_folder, else the folder) → null when it
    // does not compile.
    CSimscriptCompiler* LoadScript(const char* name, const char* folder, std::unique_ptr<CGlobalBlock>* globals,
                                   const char* include_folder);
    // One reference less; the last frees the script → 1, or 0 (reported) when it has no entry
    // (also for a script that this server freed before).
    int ReleaseScript(CSimscriptCompiler* script);
    // One reference more → 1, or 0 when it has no entry.
    int AddRefScript(CSimscriptCompiler* script);
    // The compiled script of that path (ignoring case), or null.
    CSimscriptCompiler* FindScript(const char* path) const;
    // Deletes the block (when there is one) and nulls the pointer.
    void DestroyGlobalBlock(std::unique_ptr<CGlobalBlock>* globals) { globals->reset(); }
    CScriptBlockRegistry* GetBlockRegistry() { return m_blocks.get(); }
    // Loads the script by its full path, runs the block with the handle as its one parameter and
    // gives the script back → the run's result, or 0 (reported when the block is missing).
    int RunEntryPoint(const char* script_name, const char* block_name, CBaseObject* handle);
    // Reloads every script whose file is newer than the one compiled; a file that no longer
    // compiles is reported and the old program kept → 1. Blocks running meanwhile finish in
    // the program they started in.
    int ReloadChanged();
    // Logs every script with its reference count → 1.
    int Dump();

    // Objects that share a script through the server are told when it is reloaded.
    void AddUser(CSimscriptCompiler* script, CScriptObject* object);
    void RemoveUser(CSimscriptCompiler* script, CScriptObject* object);
    // The reference count of the script's entry, 0 without one.
    int32_t GetRefCount(const CSimscriptCompiler* script) const;
    int32_t GetScriptCount() const { return int32_t(m_scripts.size()); }

    // Enters the type under its own name (a later one of the same name replaces it) → 1.
    int RegisterCustType(CScriptCustType* type);
    // 1 when an entry under the type's name was removed.
    int UnregisterCustType(CScriptCustType* type);
    // The registered type of that name (byte-wise), or null.
    CScriptCustType* FindCustType(const char* name) const;

    IScriptCore* GetCore() const { return m_core; }
    CScriptExt* GetScriptExt() const { return m_ext.get(); }

private:
    struct t_entry {
        CSharedStr m_name;
        std::unique_ptr<CSimscriptCompiler> m_script;
        std::unique_ptr<CGlobalBlock> m_globals;
        int32_t m_ref_count = 0;
        int64_t m_file_time = 0;
        std::vector<CScriptObject*> m_users;
    };
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using t_scripts = std::map<std::string, std::unique_ptr<t_entry>, t_less_no_case>;

    t_scripts::iterator FindEntry(const CSimscriptCompiler* script);
    t_scripts::const_iterator FindEntry(const CSimscriptCompiler* script) const;
    // A copy of the entry's template into *globals (a failed copy is a broken expectation).
    static void CopyTemplate(const t_entry& entry, std::unique_ptr<CGlobalBlock>* globals);
    // Compiles the changed file of the entry; on success the entry runs the new program and every
    // user is rebound to it before the old program goes.
    void Reload(t_entry& entry, int64_t file_time);

    static CScriptServer* s_current;

    IScriptCore* m_core;
    std::unique_ptr<CScriptBlockRegistry> m_blocks;
    std::unique_ptr<CScriptExt> m_ext;
    t_scripts m_scripts;
    // The paths of compiled scripts already freed, by address, so that a release too many is
    // reported by name without reading the freed script (an address drops out when reused).
    std::map<const CSimscriptCompiler*, std::string> m_freed;
    // Programs replaced by a reload while scripts were running, freed by the next reload that
    // runs outside every script (or with the server).
    std::vector<std::unique_ptr<CSimscriptCompiler>> m_retired;
    std::map<std::string, CScriptCustType*> m_cust_types;
    std::unique_ptr<CCustTypeVector> m_vector;
};
