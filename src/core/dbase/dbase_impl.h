// CDBaseImpl: the game database the core creates under the factory name
// "game_database" and reaches through GetGameDatabase and "db" paths.
//
// Index: every named node of every loaded tree under the key of its path,
// the exclusive-or of its names' HashStringNoCase values. The key ignores the
// order of the names, so FindNode answers, among the nodes of the key, the
// first stored whose own path equals the requested one (names in order,
// letters a-z compared without case), and only when none does the first
// stored. Unnamed roots and unnamed nodes (with their subtrees) are not
// indexed but stay reachable through the tree operations.
#pragma once

#include "core/core_imports.h"
#include "core/dbase/dbase.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFileSystem;

class CDBaseImpl : public CDBase {
public:
    static constexpr const char* kIfaceName = "CDBaseImpl";
    // The files' pattern; a listed name that holds kFolder is a path already.
    static constexpr const char* kFolder = "DATA\\DBASE";
    static constexpr const char* kPattern = "DATA\\DBASE\\*.db";
    // Most names of a path and longest name FindNode takes.
    static constexpr int kMaxPathNames = 16;
    static constexpr int kMaxNameLength = 128;

    // Lists and opens the files through the file system (not owned; null loads nothing).
    explicit CDBaseImpl(CFileSystem* fs);
    ~CDBaseImpl() override { Clear(); }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface(this, crc, code); }

    // Lists DATA\DBASE\*.db and loads each path once (archive members come with their folder,
    // loose files as bare names), logs the files and the time, then builds the index and logs
    // "DBase: %d node(s)" with the number of loaded files.
    int Load() override;
    void Clear() override;
    int GetNumFiles() override { return int(m_files.size()); }
    t_node* GetFileRoot(int index) override;
    t_node* FindNode(const char* path) override;

    // Reads one file as a value-pair tree and appends it → 1; 0 when it cannot be opened or read.
    int LoadFile(const char* path);
    // Rebuilds the index of every loaded file.
    void BuildEndpointsIndex();
    // Nodes in the index.
    int NumIndexed() const { return m_indexed; }

    // The path step "db.<path>": the node that a text item 0 names, 1 item consumed.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    // 5381, then hash * 33 + each byte as a signed 8-bit value, a-z taken as A-Z (32-bit).
    static uint32_t HashStringNoCase(const char* text, size_t length);

private:
    struct t_file {
        std::unique_ptr<CCIDValuePair> root;
        CSharedStr path;
    };
    // A node of the index with its own path: its names, a-z upper-cased, each ended by a zero byte.
    struct t_entry {
        CCIDValuePair* node;
        std::string path;
    };
    // Indexes the node under its path and its named children below it.
    void IndexNode(CCIDValuePair* node, std::string& path, uint32_t key);

    CFileSystem* m_fs;
    std::vector<t_file> m_files;
    std::unordered_map<uint32_t, std::vector<t_entry>> m_index;
    int m_indexed = 0;
};

// The factory name the core creates the database under.
constexpr const char* kGameDatabaseFactoryName = "game_database";
