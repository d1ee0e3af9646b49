// CHyperList: one pool of entries that holds many small circular lists linked
// by indices instead of pointers. Each list has a head entry of its own whose
// value field is the list's iteration cursor (-1 when no iteration runs).
// Free entries are chained through their previous-entry index.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

template <typename TValue>
class CHyperListT {
public:
    struct t_entry {
        TValue value;
        int32_t next;
        int32_t prev;
    };
    static_assert(sizeof(TValue) >= sizeof(int32_t), "the value field holds the cursor of a head");
    static_assert(std::is_trivially_copyable_v<TValue>, "the array grows by copying bytes");

    // An entry: the free head, else the next unused one; a full array doubles first (64 at first).
    int32_t AllocEntry()
    {
        if (m_free_head >= 0) {
            int32_t index = m_free_head;
            m_free_head = m_entries[index].prev;
            return index;
        }
        if (m_count >= m_capacity)
            Reserve(m_capacity ? m_capacity * 2 : 64);
        return m_count++;
    }

    // Makes room for `capacity` entries in one step (a caller that knows how many it will take
    // spares the doublings and their copies); a smaller capacity changes nothing.
    void Reserve(int32_t capacity)
    {
        if (capacity <= m_capacity)
            return;
        std::unique_ptr<t_entry[]> entries(new t_entry[capacity]);
        if (m_count)
            memcpy(static_cast<void*>(entries.get()), m_entries.get(), sizeof(t_entry) * size_t(m_count));
        m_entries = std::move(entries);
        m_capacity = capacity;
    }

    // A new empty list: its head entry → the head's index.
    int32_t NewHead()
    {
        int32_t head = AllocEntry();
        m_entries[head].next = m_entries[head].prev = head;
        SetCursor(head, -1);
        return head;
    }

    // Allocates an entry holding the value and links it right after entry a → its index. The value
    // is taken by copy: it may come from an entry of this pool, which the growth moves.
    int32_t InsertAfter(int32_t a, TValue value)
    {
        int32_t index = AllocEntry();
        t_entry& entry = m_entries[index];
        entry.value = value;
        entry.prev = a;
        entry.next = m_entries[a].next;
        m_entries[entry.next].prev = index;
        m_entries[a].next = index;
        return index;
    }

    // Hands every element of the list back to the free list in one step; the head stays as an empty list.
    void Unlink(int32_t head)
    {
        t_entry& h = m_entries[head];
        if (h.next != head) {
            // The elements run head.next ... head.prev through their next links; chain them through
            // their previous links instead, the last one ending at the old free head.
            for (int32_t i = h.next; i != head; i = m_entries[i].next)
                m_entries[i].prev = m_entries[i].next == head ? m_free_head : m_entries[i].next;
            m_free_head = h.next;
        }
        h.next = h.prev = head;
        SetCursor(head, -1);
    }

    // Unlinks entry a from its list and hands it back to the free list (next = -2 marks it free).
    void Free(int32_t a)
    {
        t_entry& entry = m_entries[a];
        m_entries[entry.prev].next = entry.next;
        m_entries[entry.next].prev = entry.prev;
        entry.next = -2;
        entry.prev = m_free_head;
        m_free_head = a;
    }

    // Takes the element inserted first off the list into *value and hands its entry back → false
    // (value untouched) for an empty list. The head's cursor is not moved: take only while no
    // iteration runs.
    bool TakeFirst(int32_t head, TValue* value)
    {
        const int32_t first = m_entries[head].prev;
        if (first == head)
            return false;
        *value = m_entries[first].value;
        Free(first);
        return true;
    }

    // Hands back every element of the list and its head.
    void FreeList(int32_t head)
    {
        Unlink(head);
        Free(head);
    }

    // Moves every element of list from behind the elements of list into (both heads of this pool),
    // keeping their order: an iteration of into then meets its own elements first. from ends as an
    // empty list whose head stays allocated.
    void Splice(int32_t into, int32_t from)
    {
        t_entry& f = m_entries[from];
        if (f.next == from)
            return;
        const int32_t from_newest = f.next;
        const int32_t from_oldest = f.prev;
        const int32_t into_newest = m_entries[into].next;
        m_entries[into].next = from_newest;
        m_entries[from_newest].prev = into;
        m_entries[from_oldest].next = into_newest;
        m_entries[into_newest].prev = from_oldest;
        f.next = f.prev = from;
    }

    // Hands back every entry at once (every list ends); the array keeps its capacity, and entries
    // are handed out again from index 0.
    void Reset()
    {
        m_count = 0;
        m_free_head = -1;
    }

    // Starts an iteration at the element inserted first → false (cursor -1) for an empty list.
    bool IterBegin(int32_t head)
    {
        int32_t first = m_entries[head].prev;
        SetCursor(head, first == head ? -1 : first);
        return first != head;
    }
    // Moves on towards the elements inserted later → false when the iteration ended (cursor -1).
    bool IterNext(int32_t head)
    {
        int32_t cursor = GetCursor(head);
        if (cursor < 0)
            return false;
        int32_t prev = m_entries[cursor].prev;
        SetCursor(head, prev == head ? -1 : prev);
        return prev != head;
    }
    int32_t GetCursor(int32_t head) const
    {
        int32_t cursor;
        memcpy(&cursor, &m_entries[head].value, sizeof(cursor));
        return cursor;
    }

    t_entry& Entry(int32_t index) { return m_entries[index]; }
    const t_entry& Entry(int32_t index) const { return m_entries[index]; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetCount() const { return m_count; }
    int32_t GetFreeHead() const { return m_free_head; }

private:
    void SetCursor(int32_t head, int32_t cursor)
    {
        m_entries[head].value = TValue();
        memcpy(static_cast<void*>(&m_entries[head].value), &cursor, sizeof(cursor));
    }

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_free_head = -1;
    std::unique_ptr<t_entry[]> m_entries;
};

// The common form: a pointer-sized value (4 bytes in the 32-bit design).
using CHyperList = CHyperListT<uintptr_t>;

// The second form: a 12-byte value, so that an entry is 20 bytes.
struct t_hyper_value12 {
    uint32_t words[3];
};
using CHyperList20 = CHyperListT<t_hyper_value12>;
static_assert(sizeof(CHyperList20::t_entry) == 20, "the second form keeps 20-byte entries");

// One list of a pool: its head, the pool and the number of elements.
template <typename TValue>
class CHyperListHandle {
public:
    explicit CHyperListHandle(CHyperListT<TValue>& pool) : m_pool(&pool), m_head(pool.NewHead()) {}

    // Inserts after the head and counts the element → its index.
    int32_t Insert(const TValue& value)
    {
        ++m_size;
        return m_pool->InsertAfter(m_head, value);
    }
    bool IterBegin() { return m_pool->IterBegin(m_head); }
    bool IterNext() { return m_pool->IterNext(m_head); }
    // The value under the cursor (only while an iteration runs).
    TValue& Current() { return m_pool->Entry(m_pool->GetCursor(m_head)).value; }
    // A walk without the head's cursor: the entry of the element inserted first, then the one after
    // an entry (towards the elements inserted later); -1 past the last. A walker that reads the next
    // entry before it visits an element may remove that element.
    int32_t FirstEntry() const { return Following(m_head); }
    int32_t NextEntry(int32_t entry) const { return Following(entry); }
    TValue& Value(int32_t entry) { return m_pool->Entry(entry).value; }
    // Unlinks one element of this list (an index Insert answered), frees it and uncounts it.
    void Remove(int32_t entry)
    {
        m_pool->Free(entry);
        --m_size;
    }
    void Unlink()
    {
        m_pool->Unlink(m_head);
        m_size = 0;
    }
    int32_t GetHead() const { return m_head; }
    int32_t GetSize() const { return m_size; }

private:
    int32_t Following(int32_t entry) const
    {
        const int32_t next = m_pool->Entry(entry).prev;
        return next == m_head ? -1 : next;
    }

    CHyperListT<TValue>* m_pool;
    int32_t m_head;
    int32_t m_size = 0;
};
