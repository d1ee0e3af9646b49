// The search machinery of a waypoint set: search nodes handed out from blocks
// of 32 that the set keeps across searches, and the binary min-heap on the
// node key that the path search, the group build and the expansion queries
// share.
#include "foundation/kernel/assert.h"
#include "navigation/waypoint_data.h"

#include <new>

namespace {

// Hands out search nodes and orders them by key for searches over a waypoint set. A search opens
// with BeginSearch, binds records to nodes through AllocSearchNode, pushes and pops nodes on the
// heap, and closes with EndSearch, which unbinds the records but keeps the blocks for the next
// search. The block cursor and the records' search_node links are shared, so one search runs at a
// time. The heap counts from slot 1 and m_heap_size is the next free slot, so a size of 1 means
// empty; a node's heap_pos mirrors its slot.
constexpr const char* kWaypointSearchSource = "kernel/scene/waypointdata/waypointsearch";
// Slot 0 holds no node, so 8 slots take 7 nodes before the first growth.
constexpr int32_t kFirstHeapCapacity = 8;

}  // namespace

int CWaypointData::InitSearch()
{
    m_heap.reset(new (std::nothrow) t_search_node*[kFirstHeapCapacity]);
    m_heap_capacity = m_heap ? kFirstHeapCapacity : 0;
    m_heap_size = 1;
    if (m_block_head < 0)
        m_block_head = m_block_pool.NewHead();
    return m_heap != nullptr;
}

int CWaypointData::FreeSearch()
{
    // The blocks go first, because their arrays are reached through the list entries that FreeList
    // gives back.
    FreeSearchBlocks();
    if (m_block_head >= 0)
        m_block_pool.FreeList(m_block_head);
    m_block_head = -1;
    m_heap.reset();
    m_heap_capacity = 0;
    m_heap_size = 1;
    return 1;
}

// ---- node blocks ----

int CWaypointData::BeginSearch()
{
    if (m_searching) {
        // A callback of a running search started another one on the same set.
        AssertFailed(kWaypointSearchSource, __LINE__);
        // The outer search keeps its cursors. A caller that gets 0 must not call EndSearch, which
        // would close that outer search.
        return 0;
    }
    m_searching = 1;
    m_block_size = kSearchBlockSize;
    m_block_current = -1;
    m_blocks_used = 0;
    m_nodes_used = 0;
    return 1;
}

int CWaypointData::AppendSearchBlock()
{
    t_search_node* block = new (std::nothrow) t_search_node[size_t(kSearchBlockSize)];
    if (!block)
        return 0;
    // The newest entry sits right after the head, which is the end of the list's order.
    m_block_pool.InsertAfter(m_block_head, block);
    ++m_block_count;
    return 1;
}

CWaypointData::t_search_node* CWaypointData::AllocSearchNode(t_record_base* record)
{
    if (m_block_current < 0 || m_nodes_used >= m_block_size) {
        // Blocks run in list order from the head's previous entry towards the head.
        int32_t next = m_block_pool.Entry(m_block_current < 0 ? m_block_head : m_block_current).prev;
        if (next == m_block_head) {
            if (!AppendSearchBlock())
                return nullptr;
            // The list is a ring, so an entry put right after the head is also the prev of the
            // entry just filled. With blocks A and then B, the prev walk reads head, A, B, head.
            next = m_block_pool.Entry(m_block_head).next;
        }
        m_block_current = next;
        ++m_blocks_used;
        m_nodes_used = 0;
    }
    t_search_node* node = &m_block_pool.Entry(m_block_current).value[m_nodes_used++];
    // Only the record link is written. A reused node keeps its old key, so the caller sets the key
    // before HeapPush.
    node->record = record;
    record->search_node = node;
    return node;
}

int CWaypointData::EndSearch()
{
    int32_t entry = m_block_head;
    for (int32_t used = 0; used < m_blocks_used; ++used) {
        entry = m_block_pool.Entry(entry).prev;
        t_search_node* block = m_block_pool.Entry(entry).value;
        // Blocks before the current one were filled completely: 70 nodes are two blocks of 32 and
        // 6 nodes of the third.
        const int32_t nodes = entry == m_block_current ? m_nodes_used : m_block_size;
        for (int32_t i = 0; i < nodes; ++i) {
            // A record bound twice points at its later node, so each link is cleared by the node
            // it names.
            if (block[i].record && block[i].record->search_node == &block[i])
                block[i].record->search_node = nullptr;
            block[i].record = nullptr;
        }
    }
    m_block_current = -1;
    m_blocks_used = 0;
    m_nodes_used = 0;
    m_searching = 0;
    return 1;
}

// A record still bound to a node would be left pointing into freed memory, so a running search has
// to end first.
void CWaypointData::FreeSearchBlocks()
{
    if (m_block_head < 0)
        return;
    for (int32_t e = m_block_pool.Entry(m_block_head).prev; e != m_block_head; e = m_block_pool.Entry(e).prev)
        delete[] m_block_pool.Entry(e).value;
    m_block_pool.Unlink(m_block_head);
    m_block_count = 0;
    m_block_current = -1;
    m_blocks_used = 0;
    m_nodes_used = 0;
}

int CWaypointData::NoSearchNodesBound() const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_waypoints[i].search_node)
            return 0;
    }
    for (int32_t i = 0; i < m_group_count; ++i) {
        if (m_groups[i].search_node)
            return 0;
    }
    return 1;
}

// ---- heap ----

bool CWaypointData::HeapSiftUp(int32_t pos)
{
    // The node is held aside while larger parents drop one slot each, then written once. Equal
    // keys stop the climb. The result tells HeapRemove whether the node moved.
    t_search_node* node = m_heap[pos];
    const int32_t start = pos;
    while (pos > 1 && node->key < m_heap[pos / 2]->key) {
        m_heap[pos] = m_heap[pos / 2];
        m_heap[pos]->heap_pos = pos;
        pos /= 2;
    }
    m_heap[pos] = node;
    node->heap_pos = pos;
    return pos != start;
}

void CWaypointData::HeapSiftDown(int32_t pos)
{
    t_search_node* node = m_heap[pos];
    for (;;) {
        int32_t child = 2 * pos;
        if (child >= m_heap_size)
            break;
        // The smaller child has to rise, or it would end up below a larger sibling.
        if (child + 1 < m_heap_size && m_heap[child + 1]->key < m_heap[child]->key)
            ++child;
        if (!(m_heap[child]->key < node->key))
            break;
        m_heap[pos] = m_heap[child];
        m_heap[pos]->heap_pos = pos;
        pos = child;
    }
    m_heap[pos] = node;
    node->heap_pos = pos;
}

int CWaypointData::HeapPush(t_search_node* node)
{
    if (m_heap_size >= m_heap_capacity) {
        // The eighth node finds size 8 at capacity 8 and moves the heap to 16 slots. If that
        // allocation fails, the old heap stays intact and the node is not added.
        const int32_t capacity = m_heap_capacity ? m_heap_capacity * 2 : kFirstHeapCapacity;
        std::unique_ptr<t_search_node*[]> grown(new (std::nothrow) t_search_node*[size_t(capacity)]);
        if (!grown)
            return 0;
        for (int32_t i = 0; i < m_heap_size; ++i)
            grown[i] = m_heap[i];
        m_heap = std::move(grown);
        m_heap_capacity = capacity;
    }
    m_heap[m_heap_size] = node;
    HeapSiftUp(m_heap_size++);
    return 1;
}

CWaypointData::t_search_node* CWaypointData::HeapPop()
{
    if (m_heap_size <= 1)
        return nullptr;
    t_search_node* root = m_heap[1];
    root->heap_pos = -1;
    if (--m_heap_size > 1) {
        m_heap[1] = m_heap[m_heap_size];
        HeapSiftDown(1);
    }
    return root;
}

void CWaypointData::HeapRemove(t_search_node* node)
{
    const int32_t pos = node->heap_pos;
    // A popped or removed node carries -1 and is refused; comparing the slot's pointer also
    // catches a stale position.
    if (pos < 1 || pos >= m_heap_size || m_heap[pos] != node) {
        AssertFailed(kWaypointSearchSource, __LINE__);
        return;
    }
    node->heap_pos = -1;
    if (pos == --m_heap_size)
        return;
    m_heap[pos] = m_heap[m_heap_size];
    // The filler comes from the end of the heap and may belong to another subtree, so it can be
    // smaller than its new parent. With keys 1, 10, 2, 11, 12, 3 in slots 1 to 6, removing 11 puts
    // 3 under 10, and it has to climb to slot 2.
    if (!HeapSiftUp(pos))
        HeapSiftDown(pos);
}

int CWaypointData::HeapCheck() const
{
    for (int32_t pos = 1; pos < m_heap_size; ++pos) {
        if (m_heap[pos]->heap_pos != pos)
            return 0;
        if (pos > 1 && m_heap[pos]->key < m_heap[pos / 2]->key)
            return 0;
    }
    return 1;
}
