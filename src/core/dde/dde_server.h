// The data-extension server: reads the definition files, owns the templates
// with their layouts and the extensions, links them once, keeps the extension
// sets shared by class chain, and dumps or mirrors the types as a C header.
//
// Lifecycle: the core creates it at start-up, calls LoadDefinitions (start-up
// stops when it returns 0) and Link, and deletes it at shutdown; templates,
// layouts and extensions do not change after Link.
#pragma once
#include "foundation/object/base_object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CDDE_ExtSet;
class CDDE_ObjExt;
class CDDE_TokenReader;
class CDDE_TypeDef;
class CFileSystem;
class CIStream;

// The name of the generated header, written into the profile folder of the running program in editor mode.
constexpr const char* kDDEHeaderName = "dde.h";
// Deepest nesting of structs inside a template.
constexpr int kDDEMaxNesting = 64;
// The pattern of the definition files.
constexpr const char* kDDEDefinitionPattern = "DATA\\DDE\\*.dde";

class CDDE_Server : public CBaseObject {
public:
    // Opens a definition file as a token stream without a lexer → the stream, or null.
    using t_opener = std::function<std::unique_ptr<CIStream>(const char* path)>;

    // Lists the definition files through the file system (not owned) and opens them through it
    // until SetOpener names another way (the core's resource translator).
    explicit CDDE_Server(CFileSystem* fs);
    ~CDDE_Server() override;
    CDDE_Server(const CDDE_Server&) = delete;
    CDDE_Server& operator=(const CDDE_Server&) = delete;

    // "DDE_Server": the name in every message.
    const char* GetServerName() const { return "DDE_Server"; }

    void SetOpener(t_opener opener) { m_opener = std::move(opener); }

    // Parses every file matching the pattern → 1 when it could be listed (also
    // with errors, which are logged, counted and shown in a message box), 0 when not.
    virtual int LoadDefinitions(const char* pattern);
    // Resolves references, lays out every template and links every extension → 1 when all resolved.
    virtual int Link();
    // Prints the templates (then the extensions) through Log.
    virtual void DumpTemplates();
    virtual void DumpExtensions();

    // Files that failed to parse in the last LoadDefinitions.
    int GetErrorCount() const { return m_error_count; }

    // Parses one definition file → 1 when read to its end without a syntax error.
    int ParseFile(const char* path);
    // One body each, the keyword consumed → 1, or 0 after a syntax error.
    int ParseStruct(CDDE_TokenReader& in);
    int ParseEnum(CDDE_TokenReader& in);
    int ParseBitArray(CDDE_TokenReader& in, int width);
    int ParseExtension(CDDE_TokenReader& in);

    // Exact, case-sensitive look-ups → the definition or null.
    CDDE_TypeDef* FindTemplate(const char* name) const;
    CDDE_ObjExt* FindExtension(const char* name) const;
    // Map maintenance: adding replaces nothing (the caller removes first); removing deletes the entry → 1, or 0 when absent.
    void AddTemplate(std::unique_ptr<CDDE_TypeDef> def);
    int RemoveTemplate(const char* name);
    void AddExtension(std::unique_ptr<CDDE_ObjExt> ext);
    int RemoveExtension(const char* name);
    int NumTemplates() const { return int(m_templates.size()); }
    int NumExtensionDefs() const { return int(m_extensions.size()); }
    // Every extension by name.
    const std::map<std::string, std::unique_ptr<CDDE_ObjExt>>& GetExtensions() const { return m_extensions; }

    // The key of the set of that class chain, built on first use, one more reference → 1; 0 when a name is no extension.
    int AcquireExtSet(const char* const* class_names, int count, uint32_t* key);
    // The set of the key, or null.
    CDDE_ExtSet* GetExtSet(uint32_t key) const;
    // One reference less (the set is deleted at 0) → 1, or 0 for an unknown key.
    int ReleaseExtSet(uint32_t key);
    // References of the key's set (0 when none).
    int GetExtSetRefs(uint32_t key) const;

    // Writes the C mirror of every template to the host path → 1, or 0 when the file cannot be created.
    int WriteHeader(const char* path);

private:
    struct t_set_entry;
    // Registers a parsed template, replacing (with a message) one of the same name.
    void RegisterTemplate(std::unique_ptr<CDDE_TypeDef> def);
    void RegisterExtension(std::unique_ptr<CDDE_ObjExt> ext);
    int ParseMember(CDDE_TokenReader& in, int kind, CDDE_TypeDef& member);
    // Reports a syntax error inside a body → 0.
    int BodyError(CDDE_TokenReader& in);
    // Sizes the struct template after the templates it contains → how deeply structs nest in it, or -1
    // (reported once) when it contains itself, nests too deeply or is too large.
    struct t_visit {
        int state = 0;  // 1 while its members are visited, 2 when done
        int nesting = 0;
    };
    int CheckTemplateSize(CDDE_TypeDef* def, std::map<CDDE_TypeDef*, t_visit>& visits, int depth);
    void WriteStruct(class COStream& out, const CDDE_TypeDef& def);

    CFileSystem* m_fs;
    t_opener m_opener;
    std::map<std::string, std::unique_ptr<CDDE_TypeDef>> m_templates;
    std::map<std::string, std::unique_ptr<CDDE_ObjExt>> m_extensions;
    std::map<uint32_t, t_set_entry> m_sets;
    int m_error_count = 0;
};
