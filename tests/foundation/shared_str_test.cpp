/*
 * Checks interned strings: handles to equal texts share one counted entry in a global table. An
 * entry leaves the table with its last reference, and the table itself is gone once no handle is
 * left. The counts are read through RefCount, which takes a reference of its own and gives it
 * back, so reading a count does not change it.
 */
#include "foundation/strings/crc32.h"
#include "foundation/strings/shared_str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reference count of the text's entry; 0 when it is not in the table.
int RefCount(const char* text)
{
    if (!g_shared_str_tab)
        return 0;
    // The empty handle keeps the table alive between Insert and Remove.
    CSharedStr probe;
    t_shared_str_entry* entry = g_shared_str_tab->Insert(text);
    // Insert has just added a reference, so one is taken off. A text not in the table gets a new
    // entry with count 1, which gives 0, and the Remove below drops it again.
    int count = entry->ref_cnt - 1;
    g_shared_str_tab->Remove(text);
    return count;
}

}  // namespace

TEST(SharedStr, EqualTextsShareOneCountedEntry)
{
    CSharedStr a("m_state");
    CSharedStr b("m_state");
    EXPECT_EQ(a.GetEntry(), b.GetEntry());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(RefCount("m_state"), 2);
    EXPECT_EQ(a.GetLength(), 7);
    EXPECT_EQ(a.GetCrc(), Crc32("m_state"));
    EXPECT_EQ(a.GetCrcNoCase(), NameCrc("m_state"));
    {
        CSharedStr c(a);
        EXPECT_EQ(RefCount("m_state"), 3);
    }
    EXPECT_EQ(RefCount("m_state"), 2);
}

TEST(SharedStr, CaseMakesTwoEntriesWithEqualNoCaseCrc)
{
    CSharedStr lower("name");
    CSharedStr upper("NAME");
    EXPECT_NE(lower.GetEntry(), upper.GetEntry());
    EXPECT_FALSE(lower == upper);
    EXPECT_TRUE(lower.EqualsNoCase(upper));
    EXPECT_NE(lower.GetCrc(), upper.GetCrc());
}

TEST(SharedStr, SelfAssignmentsLeaveTheCountUnchanged)
{
    CSharedStr a("self");
    CSharedStr& alias = a;
    a = alias;
    EXPECT_EQ(RefCount("self"), 1);
    a = a.GetText();  // the very text of the entry
    EXPECT_EQ(RefCount("self"), 1);
    // A text inside the entry that is released must survive the assignment.
    a = a.GetText() + 1;
    EXPECT_STREQ(a.GetText(), "elf");
    EXPECT_EQ(RefCount("self"), 0);
}

TEST(SharedStr, AssignmentMovesTheReference)
{
    CSharedStr a("first");
    CSharedStr b("second");
    a = b;
    EXPECT_EQ(RefCount("first"), 0);
    EXPECT_EQ(RefCount("second"), 2);
    a = nullptr;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetLength(), 0);
    EXPECT_EQ(a.GetText(), nullptr);
    EXPECT_EQ(RefCount("second"), 1);
}

TEST(SharedStr, TableFollowsTheHandlesAndRemovesAtZero)
{
    // Other tests' handles are gone; static handles of the program may exist.
    size_t before = SharedStrCount();
    {
        CSharedStr a("transient entry");
        EXPECT_EQ(SharedStrCount(), before + 1);
        ASSERT_NE(g_shared_str_tab, nullptr);
        EXPECT_FALSE(g_shared_str_tab->Remove("never inserted"));
        EXPECT_EQ(SharedStrCount(), before + 1);
    }
    EXPECT_EQ(SharedStrCount(), before);
    if (before == 0) {
        // With no other handles, the last one took the table with it, so the next handle must
        // create a new one.
        EXPECT_EQ(g_shared_str_tab, nullptr);
        CSharedStr again("transient entry");
        ASSERT_NE(g_shared_str_tab, nullptr);
        EXPECT_EQ(RefCount("transient entry"), 1);
    }
}

TEST(SharedStr, TableHashIsDjb2OverSignedBytes)
{
    CSharedStrTab::t_hash hash;
    EXPECT_EQ(hash(""), 5381u);
    EXPECT_EQ(hash("a"), 5381u * 33u + 'a');
    // A byte from 128 up counts negative.
    EXPECT_EQ(static_cast<uint32_t>(hash("\xff")), 5381u * 33u - 1u);
    // Even an empty handle creates the table, which the next line dereferences.
    CSharedStr handle;
    EXPECT_GE(g_shared_str_tab->BucketCount(), 100u);
}
