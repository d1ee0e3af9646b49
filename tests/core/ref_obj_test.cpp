// Named reference-counted objects and their server: filing by name (letter
// case ignored), refusals and their messages, the dump and the destructor's
// report, and the reference count's registration and final release.
#include "core_fixture.h"

#include "core/refobj/ref_obj.h"
#include "core/refobj/ref_obj_server.h"

#include <memory>

namespace core_test {
namespace {

// A reference-counted object for the tests that keeps its name and count in plain members and
// counts its final releases. CRefObj does the counting through these overrides: the first AddRef
// files the object with its server under GetName, and the last Release takes it out and calls
// OnFinalRelease. The tests drive this both through the server's own Add and Remove and through
// the counts, and read the server's messages with TakeErrors and TakeLines.
class CTestRefObj : public CRefObj {
public:
    // A null name becomes an empty one, because a std::string must not be built from a null
    // pointer.
    CTestRefObj(CRefObjServer* server, const char* name) : CRefObj(server), m_name(name ? name : "") {}
    const char* GetName() override { return m_name.c_str(); }
    void OnFinalRelease() override { ++m_final_releases; }
    int32_t GetRefCount() override { return m_count; }
    void SetRefCount(int32_t count) override { m_count = count; }

    std::string m_name;
    int32_t m_count = 0;
    int m_final_releases = 0;
};

using RefObjServerTest = LoggingTest;

TEST_F(RefObjServerTest, FilesObjectsByNameAndRefusesWhatItCannotFile)
{
    CRefObjServer server;
    CTestRefObj mesh(&server, "Mesh"), twin(&server, "MESH"), unnamed(&server, "");
    EXPECT_EQ(server.Add(&mesh), 1);
    EXPECT_EQ(server.Find("mesh"), &mesh) << "names ignore letter case";
    EXPECT_EQ(server.Add(&twin), 0);
    EXPECT_EQ(TakeErrors(), "redefinition (identifier \"MESH\")\n");
    EXPECT_EQ(server.Find("Mesh"), &mesh) << "the first one stays";
    EXPECT_EQ(server.Add(&unnamed), 1) << "accepted, not filed";
    EXPECT_EQ(server.GetCount(), 1);

    // Removing null or an empty name succeeds without a message, which matches Add accepting an
    // unnamed object that it does not file.
    EXPECT_EQ(server.Remove(nullptr), 1);
    EXPECT_EQ(server.Remove(""), 1);
    EXPECT_EQ(server.Remove("skeleton"), 0);
    EXPECT_EQ(TakeErrors(), "identifier \"skeleton\" not found\n");
    EXPECT_EQ(server.Remove("MESH"), 1);
    EXPECT_EQ(mesh.GetServer(), nullptr) << "the server link goes with the entry";
    EXPECT_EQ(server.GetCount(), 0);
}

TEST_F(RefObjServerTest, VisitsInNameOrderAndReportsWhatIsLeft)
{
    // Held by pointer so that the server can be destroyed while the objects declared after it are
    // still alive.
    auto server = std::make_unique<CRefObjServer>();
    CTestRefObj b(server.get(), "b"), a(server.get(), "A"), c(server.get(), "c");
    // AddRef files the objects in the order b, A, c, so the sorted order found below must come
    // from the server and not from the order of filing.
    for (CTestRefObj* object : {&b, &a, &c})
        object->AddRef();
    b.AddRef();

    std::vector<CRefObj*> all;
    EXPECT_EQ(server->CollectAll(all), 1);
    EXPECT_EQ(all, (std::vector<CRefObj*>{&a, &b, &c}));
    std::vector<CRefObj*> visited;
    server->ForEach([&](CRefObj* object) {
        visited.push_back(object);
        return object != &b;
    });
    EXPECT_EQ(visited, (std::vector<CRefObj*>{&a, &b})) << "stops at the first false";
    int calls = 0;
    server->ForEachCall([](CRefObj*, void* value) { ++*static_cast<int*>(value); }, &calls);
    EXPECT_EQ(calls, 3);

    // Drops what was logged so far, so that the next call returns the dump alone.
    TakeLines();
    server->Dump();
    EXPECT_EQ(TakeLines(), "\"A\" refcnt 1\n\"b\" refcnt 2\n\"c\" refcnt 1\nTotal 3 managed object(s)\n");

    // This was the only reference to c, so it leaves the server; A with 1 and b with 2 are left
    // for the destructor to report.
    c.Release();
    server.reset();
    // The survivors appear twice: first under the heading, then again in the form that Dump
    // writes, with the total.
    EXPECT_EQ(TakeLines(), "2 object(s) still referenced :\n\"A\" refcnt 1\n\"b\" refcnt 2\n"
                           "\"A\" refcnt 1\n\"b\" refcnt 2\nTotal 2 managed object(s)\n");
    // The survivors no longer reach the server that is gone.
    EXPECT_EQ(a.GetServer(), nullptr);
    a.Release();
    // Without a server Release does not even lower the count: it stays at 1 and there is no final
    // release.
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(a.m_final_releases, 0);
}

TEST_F(RefObjServerTest, FirstReferenceFilesTheObjectAndTheLastTakesItOut)
{
    CRefObjServer server;
    CTestRefObj skeleton(&server, "Skeleton");
    skeleton.AddRef();
    EXPECT_EQ(server.Find("skeleton"), &skeleton);
    skeleton.AddRef();
    skeleton.Release();
    EXPECT_EQ(server.Find("skeleton"), &skeleton);
    EXPECT_EQ(skeleton.m_final_releases, 0);
    skeleton.Release();
    EXPECT_EQ(server.Find("skeleton"), nullptr);
    EXPECT_EQ(skeleton.GetRefCount(), 0);
    EXPECT_EQ(skeleton.m_final_releases, 1);
    EXPECT_EQ(skeleton.GetServer(), nullptr);
    skeleton.Release();
    EXPECT_EQ(skeleton.GetRefCount(), 0) << "without a server nothing happens";

    // An object without a name is never filed; its last release still ends it.
    CTestRefObj unnamed(&server, "");
    unnamed.AddRef();
    unnamed.Release();
    EXPECT_EQ(unnamed.m_final_releases, 1);
    EXPECT_EQ(TakeErrors(), "");
}

} // namespace
} // namespace core_test
