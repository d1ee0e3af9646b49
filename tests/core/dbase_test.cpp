// The game database: loading DATA\DBASE (loose and archived), the index by
// path key, lookups among nodes of one key, and the node operations.
#include "dde_fixture.h"

#include "foundation/ntuple/ntuple.h"

#include <string>

namespace dde_test {
namespace {

// Runs the database against files that each test writes into a temporary data folder. AddDb or
// MountArchive supplies the input, then LoadDb builds a new CDBaseImpl over m_fs and loads it, so
// input has to be in place before that call. The tests then find nodes by dotted path, walk the
// tree from a node to its children and read entries by name. Log lines gather in the fixture's
// console, and TakeMessages returns and empties them, so a test takes them once and searches the
// copy.
class DBaseTest : public DDETest {
protected:
    // The database works through a pointer to m_fs, so it is destroyed before the base class shuts
    // down the file system and the kernel.
    void TearDown() override
    {
        m_db.reset();
        DDETest::TearDown();
    }
    void AddDb(const std::string& name, const std::string& text) { fixture::WriteFile(m_dir / ("DATA/DBASE/" + name), text); }
    // A fresh database over the data folder, loaded → Load's result.
    int LoadDb()
    {
        m_db = std::make_unique<CDBaseImpl>(&m_fs);
        return m_db->Load();
    }
    // Mounts an archive with the members.
    void MountArchive(const std::vector<fixture::t_member>& members)
    {
        // A failed ASSERT leaves this helper but not the calling test, which would carry on
        // without the archive.
        ASSERT_TRUE(fixture::MakeZip(m_archives / "pack.dat", members));
        auto zip = std::make_unique<CZIPFileSystem>(nullptr, m_archives.Root().c_str());
        ASSERT_EQ(zip->Init((m_archives / "pack.dat").c_str()), 1);
        // release() gives up ownership, so the archive is not destroyed at the end of this
        // function while it is still mounted.
        m_fs.Mount(zip.release());
    }
    int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // The search resumes one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // Kept apart from m_dir, so the data folder does not contain the pack and its members are
    // reached through the mount.
    fixture::TempDir m_archives;
    std::unique_ptr<CDBaseImpl> m_db;
};

const char* NameOf(CDBase::t_node* node) { return node ? node->GetName() : "(null)"; }

std::string ValueOf(CDBase& db, CDBase::t_node* node, const char* name)
{
    std::string value;
    // A missing node and a missing entry both give "(none)", so a failed lookup shows up as a
    // readable mismatch instead of a null access.
    return node && db.GetString(node, name, &value) ? value : "(none)";
}

TEST_F(DBaseTest, APathAndItsPermutationEachFindTheirOwnNode)
{
    AddDb("a.db", "{ (a) \"v\" \"a\" \"\" { (b) \"v\" \"a.b\" \"\" { (c) \"v\" \"a.b.c\" \"\" } } }\n");
    AddDb("b.db", "{ (b) \"v\" \"b\" \"\" { (a) \"v\" \"b.a\" \"\" } }\n");
    AddDb("x.db", "{ (x) { (x) \"v\" \"x.x\" \"\" } }\n");
    ASSERT_EQ(LoadDb(), 1);
    CDBase& db = *m_db;
    EXPECT_EQ(ValueOf(db, db.FindNode("a.b"), "v"), "a.b");
    EXPECT_EQ(ValueOf(db, db.FindNode("b.a"), "v"), "b.a") << "same key, its own path";
    EXPECT_EQ(ValueOf(db, db.FindNode("B.A"), "v"), "b.a") << "a-z without case";
    // "c.b.a" has the same names as "a.b.c" in another order, hence the same key. With no exact
    // path to prefer, the lookup falls back to the first node stored under that key.
    EXPECT_EQ(ValueOf(db, db.FindNode("c.b.a"), "v"), "a.b.c") << "no node of that path: the first of the key";
    // Equal hashes cancel to 0 under XOR, whatever the name. The next check makes sure that a path
    // repeating one name, "x.x", is still found.
    EXPECT_EQ(CDBaseImpl::HashStringNoCase("x", 1) ^ CDBaseImpl::HashStringNoCase("x", 1), 0u);
    EXPECT_EQ(ValueOf(db, db.FindNode("x.x"), "v"), "x.x");
    EXPECT_EQ(db.FindNode("a.z"), nullptr);
    EXPECT_EQ(db.FindNode(nullptr), nullptr);
    // The index counts nodes at every depth: a, a.b, a.b.c, b, b.a, x and x.x make 7. The log line
    // checked below says 3, one for each file's root.
    EXPECT_EQ(m_db->NumIndexed(), 7);
    const std::string messages = TakeMessages();
    EXPECT_NE(messages.find("3 database file(s) loaded in "), std::string::npos) << messages;
    EXPECT_NE(messages.find("DBase: 3 node(s)"), std::string::npos) << messages;
}

TEST_F(DBaseTest, RootsOfOneNameStayLoadedAndTheFirstFileWins)
{
    AddDb("1.db", "{ (dup) \"v\" \"1\" \"\" }\n");
    AddDb("2.db", "{ (Dup) \"v\" \"2\" \"\" }\n");
    AddDb("3.db", "{ (\"\xe4x\") }\n");
    ASSERT_EQ(LoadDb(), 1);
    ASSERT_EQ(m_db->GetNumFiles(), 3);
    // Both roots stay loaded, but a lookup by their common name returns the root of the first
    // file.
    EXPECT_EQ(m_db->FindNode("dup"), m_db->GetFileRoot(0));
    EXPECT_STRCASEEQ(NameOf(m_db->GetFileRoot(1)), "dup");
    // Only a-z are folded: other bytes keep their case.
    EXPECT_NE(m_db->FindNode("\xe4X"), nullptr);
    // 0xC4 and 0xE4 differ by 0x20, just like an ASCII capital and its small letter, so folding
    // bytes beyond a-z would wrongly make this lookup succeed.
    EXPECT_EQ(m_db->FindNode("\xc4x"), nullptr);
}

TEST_F(DBaseTest, UnnamedNodesHideTheirSubtreesFromTheIndexOnly)
{
    AddDb("r.db", "{ (r) { (named) } { \"k\" \"1\" \"\" { (deep) } } }\n");
    AddDb("u.db", "{ \"k\" \"2\" \"\" { (child) } }\n");
    AddDb("bad.db", "{ (broken) \"k\" }\n");
    ASSERT_EQ(LoadDb(), 1);
    EXPECT_EQ(m_db->GetNumFiles(), 2) << "the broken file is skipped";
    EXPECT_NE(m_db->FindNode("r.named"), nullptr);
    // The parent of "deep" has no name to put into a path, so indexing stops there, and the path
    // that leaves the parent out does not match either.
    EXPECT_EQ(m_db->FindNode("r.deep"), nullptr);
    EXPECT_EQ(m_db->FindNode("child"), nullptr);
    CDBase::t_node* root = m_db->FindNode("r");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(m_db->GetChildCount(root), 2);
    // The test does not rely on the order of children: it takes whichever of the two has no name.
    CDBase::t_node* unnamed = m_db->GetChild(root, 0)->GetName() ? m_db->GetChild(root, 1) : m_db->GetChild(root, 0);
    EXPECT_STREQ(NameOf(m_db->GetChild(unnamed, 0)), "deep") << "still reachable through the tree";
    const std::string messages = TakeMessages();
    EXPECT_EQ(Count(messages, "DBase: skipping unnamed database node"), 1) << messages;
    EXPECT_EQ(Count(messages, "CDBaseImpl::BuildEndpointsIndex: skipping unnamed data container"), 1) << messages;
    EXPECT_NE(messages.find("Syntax error in \"DATA\\DBASE\\bad.db\""), std::string::npos) << messages;
}

TEST_F(DBaseTest, PathsOfMoreThan16NamesOrLongNamesFindNothing)
{
    std::string text, path;
    for (int i = 0; i < 17; ++i) {
        text += "{ (n" + std::to_string(i) + ") ";
        path += (i ? "." : "") + std::string("n") + std::to_string(i);
        // Index 15 is the sixteenth level, the deepest one a path can reach. The full path n0 to
        // n16 has 17 names and finds nothing; cutting it at the last dot leaves 16 names and finds
        // this entry.
        if (i == 15)
            text += "\"v\" \"16\" \"\" ";
    }
    text += std::string(17, '}');
    const std::string long_name(128, 'l');
    AddDb("deep.db", text + "\n");
    AddDb("long.db", "{ (" + long_name + ") }\n");
    ASSERT_EQ(LoadDb(), 1);
    EXPECT_EQ(m_db->FindNode(path.c_str()), nullptr);
    EXPECT_EQ(ValueOf(*m_db, m_db->FindNode(path.substr(0, path.rfind('.')).c_str()), "v"), "16");
    EXPECT_NE(m_db->FindNode(long_name.c_str()), nullptr);
    EXPECT_EQ(m_db->FindNode((long_name + "l").c_str()), nullptr);
}

TEST_F(DBaseTest, NoFilesLoadNothing)
{
    ASSERT_EQ(LoadDb(), 1);
    const std::string messages = TakeMessages();
    EXPECT_EQ(messages.find("database file(s) loaded"), std::string::npos);
    EXPECT_NE(messages.find("DBase: 0 node(s)"), std::string::npos);
    EXPECT_EQ(m_db->NumIndexed(), 0);
    // An empty folder is a successful load of nothing, while a missing file system makes Load
    // fail.
    EXPECT_EQ(CDBaseImpl(nullptr).Load(), 0) << "nothing to list";
}

TEST_F(DBaseTest, ArchivedFilesLoadOnceBesideLooseOnes)
{
    MountArchive({{"DATA/DBASE/packed.db", "{ (packed) }\n"}, {"DATA/DBASE/both.db", "{ (both) \"from\" \"zip\" \"\" }\n"}});
    AddDb("both.db", "{ (both) \"from\" \"disk\" \"\" }\n");
    ASSERT_EQ(LoadDb(), 1);
    EXPECT_EQ(m_db->GetNumFiles(), 2);
    EXPECT_NE(m_db->FindNode("packed"), nullptr);
    EXPECT_NE(m_db->FindNode("both"), nullptr);
    const std::string messages = TakeMessages();
    // both.db exists on disk and in the archive but is processed once, giving 2 files rather than
    // 3. Which copy supplied the entry is not checked.
    EXPECT_EQ(Count(messages, "Processing \""), 2) << messages;
    EXPECT_NE(messages.find("2 database file(s) loaded in "), std::string::npos) << messages;
}

TEST_F(DBaseTest, NodeOperationsReadTheEntries)
{
    AddDb("w.db", "{ (weapons) { (pistol) \"damage\" \"12\" \"per shot\" \"spread\" \"0.5\" \"\" \"name\" \"Pistol\" \"\" } }\n");
    ASSERT_EQ(LoadDb(), 1);
    CDBase& db = *m_db;
    CDBase::t_node* pistol = db.FindChild(db.FindNode("weapons"), "PISTOL");
    ASSERT_EQ(pistol, db.FindNode("weapons.pistol"));
    int32_t damage = 0;
    float spread = 0.0f;
    const char* name = nullptr;
    CSharedStr shared;
    EXPECT_EQ(db.GetInt(pistol, "damage", &damage), 1);
    EXPECT_EQ(damage, 12);
    EXPECT_EQ(db.GetFloat(pistol, "spread", &spread), 1);
    EXPECT_EQ(spread, 0.5f);
    EXPECT_EQ(db.GetString(pistol, "name", &name), 1);
    EXPECT_STREQ(name, "Pistol");
    EXPECT_EQ(db.GetString(pistol, "name", &shared), 1);
    EXPECT_STREQ(shared.GetText(), "Pistol");
    // "Pistol" is not a number, so the entry exists but the conversion reports failure.
    EXPECT_EQ(db.GetInt(pistol, "name", &damage), 0);
    EXPECT_EQ(db.GetString(pistol, "missing", &shared), 0);
    EXPECT_STREQ(shared.GetText(), "Pistol") << "untouched on failure";
    EXPECT_EQ(db.HasValue(pistol, "spread"), 1);

    std::vector<std::string> entries;
    CDBase::t_cursor* cursor = db.IterCreate(pistol);
    for (db.IterBegin(pistol, cursor); !db.IterAtEnd(pistol, cursor); db.IterNext(pistol, cursor)) {
        const char *entry = nullptr, *value = nullptr, *comment = nullptr;
        ASSERT_EQ(db.IterGet(pistol, cursor, &entry, &value, &comment), 1);
        entries.push_back(std::string(entry) + "=" + value);
    }
    db.IterDelete(pistol, cursor);
    // Entries come out in name order, not file order: the file has spread before name.
    EXPECT_EQ(entries, (std::vector<std::string>{"damage=12", "name=Pistol", "spread=0.5"}));

    // The path step "db.weapons.pistol": the node consumes the first item.
    CNTuple::t_item items[2];
    CNTuple path(items, 2);
    path.SetString(0, "weapons.pistol");
    path.SetString(1, "damage");
    int32_t consumed = 0;
    EXPECT_EQ(m_db->GetSubObject(path, &consumed), pistol);
    // "weapons.pistol" is a single tuple item although it names two levels, so 1 item is consumed
    // and "damage" is left for the caller.
    EXPECT_EQ(consumed, 1);
}

} // namespace
} // namespace dde_test
