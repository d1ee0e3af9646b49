// CResourceTranslator: lets a script convert resource files of chosen
// extensions before the engine reads them. Its script
// "resource_translator.script" (default script folder) registers a handler
// function per extension with "RegExt" in "OnCreate"; Translate then hands
// loaders a token stream on the converted file, kept in a cache folder per
// extension ("CACHE" + extension, under the core script variable
// cache_folder, else under the working folder), or on the source itself when
// no handler is registered. A missing script means no translations.
//
// A handler runs for the translator with the source path and the cached path
// (engine paths) as two strings, writes the cached file and returns a
// non-zero number or true when it did. Cached names are the source's base
// name and extension, "_" and the CRC-32 of the source path as the loader
// gave it, upper-cased, all upper-cased ("WALL.TGA_1A2B3C4D"). Outside editor
// mode a cached file is used as it is; in editor mode a source newer than its
// cached file is translated again.
//
// The core makes the one translator at start-up and deletes it at shutdown.
#pragma once

#include "foundation/io/istream.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_object.h"

#include <map>
#include <memory>
#include <string>

class CEngineCore;

class CResourceTranslator : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kScriptName = "resource_translator.script";

    // Registers "RegExt", loads the script when the layered file system has it and runs its
    // "OnCreate".
    explicit CResourceTranslator(CEngineCore* core);

    const char* GetClassTag() const override { return "resource_translator"; }

    // Registers the script function of that name as the extension's handler (extension with its
    // dot, letter case ignored) → 1; 0 when the extension has one already (the first stays) or
    // the script has no such function ("%s: undefined handler %s").
    virtual int RegExt(const char* extension, const char* handler);
    // A token stream (no lexer set; flag bit 0 binary, bit 1 LZW-compressed from disk) on the
    // source's translation, or on the source when its extension has no handler → the stream
    // (the caller owns it), or null when neither the cached file nor the source is found, the
    // cache folder cannot be made in editor mode ("%s: cannot create folder \"%s\"") or the
    // handler fails ("Error executing %s").
    virtual std::unique_ptr<CIStream> Translate(const char* source, int flags);

    // The cache folder of an extension and the cached file of a source, as Translate forms them.
    std::string GetCacheFolder(const char* extension);
    std::string GetCachedPath(const char* source);
    int32_t GetRecordCount() const { return int32_t(m_records.size()); }

private:
    struct t_record {
        CSharedStr extension;
        CSharedStr handler;
    };
    struct t_less_no_case {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    // Runs the record's handler for the pair of paths → 1 when it returned a non-zero number or
    // true; 0 when it returned anything else or nothing, or the script no longer has it.
    int RunHandler(const t_record& record, const char* source, const std::string& cached);

    CEngineCore* m_core;
    std::map<std::string, t_record, t_less_no_case> m_records;
};
