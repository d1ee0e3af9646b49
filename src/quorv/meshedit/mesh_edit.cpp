// The editable mesh: rings in a shared pool, slots reused through the free rings.
#include "quorv/meshedit/mesh_edit.h"

// The head's previous link is the tail, so an item is appended without walking the ring, and the
// head changes only when the ring was empty. A ring therefore reads in insertion order, which the
// faces depend on.
void CMeshEdit::RingAppend(int32_t& head, int32_t item)
{
    int32_t node = m_freeNodes;
    if (node >= 0) {
        // A free node's item is its own index, so the search in RingRemove matches at the head.
        // Passing m_freeNodes itself also keeps the node from being put straight back on the free
        // ring.
        RingRemove(m_freeNodes, m_pool[size_t(node)].item);
        m_pool[size_t(node)].item = item;
    } else {
        node = int32_t(m_pool.size());
        // Growth may move the nodes, which is why links are indices. The head reference stays
        // valid because heads live in the vertex, edge and face records or in members, not in the
        // pool.
        m_pool.push_back({item, node, node});
    }
    if (head < 0) {
        m_pool[size_t(node)].previous = m_pool[size_t(node)].next = node;
        head = node;
        return;
    }
    const int32_t last = m_pool[size_t(head)].previous;
    m_pool[size_t(node)].previous = last;
    m_pool[size_t(node)].next = head;
    m_pool[size_t(last)].next = node;
    m_pool[size_t(head)].previous = node;
}

// Walks from the head and unlinks the first node with the item; later duplicates stay. An empty
// ring or a full lap without a match gives 0 and changes nothing.
int CMeshEdit::RingRemove(int32_t& head, int32_t item)
{
    if (head < 0)
        return 0;
    int32_t node = head;
    while (m_pool[size_t(node)].item != item) {
        node = m_pool[size_t(node)].next;
        if (node == head)
            return 0;
    }
    const t_node found = m_pool[size_t(node)];
    if (found.next == node) {
        head = -1;
    } else {
        m_pool[size_t(found.previous)].next = found.next;
        m_pool[size_t(found.next)].previous = found.previous;
        // Moving the head to the next node keeps the order of the remaining items.
        if (head == node)
            head = found.next;
    }
    // The free ring is recognised by the address of its head: a node taken from it is about to be
    // reused by RingAppend, while one taken from another ring is recycled here.
    if (&head != &m_freeNodes) {
        // The node goes to the free list (a ring itself, keyed by the node's own index).
        m_pool[size_t(node)].item = node;
        int32_t freeHead = m_freeNodes;
        if (freeHead < 0) {
            m_pool[size_t(node)].previous = m_pool[size_t(node)].next = node;
            m_freeNodes = node;
        } else {
            const int32_t last = m_pool[size_t(freeHead)].previous;
            m_pool[size_t(node)].previous = last;
            m_pool[size_t(node)].next = freeHead;
            m_pool[size_t(last)].next = node;
            m_pool[size_t(freeHead)].previous = node;
        }
    }
    return 1;
}

// Slots are freed at the tail and taken at the head, so the slot freed longest ago is reused
// first. The node that carried it returns to the free nodes.
int32_t CMeshEdit::TakeSlot(int32_t& freeRing)
{
    if (freeRing < 0)
        return -1;
    const int32_t slot = m_pool[size_t(freeRing)].item;
    RingRemove(freeRing, slot);
    return slot;
}

int32_t CMeshEdit::AddVertex(const Vec3& position)
{
    int32_t slot = TakeSlot(m_freeVertices);
    if (slot < 0) {
        slot = GetVertexSlots();
        m_vertices.emplace_back();
    }
    t_vertex& vertex = m_vertices[size_t(slot)];
    // A reused slot still has live at 0 from RemoveVertex; the fresh record sets it to 1 with an
    // empty ring.
    vertex = t_vertex{};
    vertex.position = position;
    return slot;
}

// Expects two live vertices, which AddFace has checked, and does not look for an existing edge.
// The edge enters the rings of both ends, so FindEdge can start from either one.
int32_t CMeshEdit::NewEdge(int32_t a, int32_t b)
{
    int32_t slot = TakeSlot(m_freeEdges);
    if (slot < 0) {
        slot = GetEdgeSlots();
        m_edges.emplace_back();
    }
    t_edge& edge = m_edges[size_t(slot)];
    edge = t_edge{};
    edge.ends[0] = a;
    edge.ends[1] = b;
    RingAppend(m_vertices[size_t(a)].ring, slot);
    RingAppend(m_vertices[size_t(b)].ring, slot);
    return slot;
}

int32_t CMeshEdit::AddFace(const int32_t* vertices, int32_t count)
{
    if (count < 3 || count > kMaxFaceVertices)
        return -1;
    // All vertices are checked before a slot is taken, so a refusal leaves the mesh untouched. The
    // modulo closes the polygon: with count 4, k = 3 compares vertex 3 with vertex 0.
    for (int32_t k = 0; k < count; ++k) {
        if (!IsVertexLive(vertices[k]) || vertices[k] == vertices[(k + 1) % count])
            return -1;
    }
    int32_t slot = TakeSlot(m_freeFaces);
    if (slot < 0) {
        slot = GetFaceSlots();
        m_faces.emplace_back();
    }
    t_face& face = m_faces[size_t(slot)];
    face.ring = -1;
    face.count = count;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t a = vertices[k], b = vertices[(k + 1) % count];
        int32_t edge = FindEdge(a, b);
        if (edge < 0)
            edge = NewEdge(a, b);
        // Appending in loop order makes ring position k the edge from vertex k to k + 1, as
        // FaceVertices needs. The edge is indexed afresh because NewEdge may have grown m_edges.
        RingAppend(m_faces[size_t(slot)].ring, edge);
        RingAppend(m_edges[size_t(edge)].ring, slot);
    }
    ++m_liveFaces;
    return slot;
}

int32_t CMeshEdit::FindEdge(int32_t a, int32_t b) const
{
    if (!IsVertexLive(a) || !IsVertexLive(b))
        return -1;
    const int32_t head = m_vertices[size_t(a)].ring;
    if (head < 0)
        return -1;
    int32_t node = head;
    do {
        const t_edge& edge = m_edges[size_t(m_pool[size_t(node)].item)];
        // An edge keeps the direction of the face that made it, so both orders are tried: an edge
        // stored as 3, 5 is also found for 5, 3.
        if ((edge.ends[0] == a && edge.ends[1] == b) || (edge.ends[0] == b && edge.ends[1] == a))
            return m_pool[size_t(node)].item;
        node = m_pool[size_t(node)].next;
    } while (node != head);
    return -1;
}

int CMeshEdit::EdgeEnds(int32_t edge, int32_t* a, int32_t* b, Vec3* pa, Vec3* pb) const
{
    if (!IsEdgeLive(edge))
        return 0;
    const t_edge& record = m_edges[size_t(edge)];
    if (a)
        *a = record.ends[0];
    if (b)
        *b = record.ends[1];
    if (pa)
        *pa = m_vertices[size_t(record.ends[0])].position;
    if (pb)
        *pb = m_vertices[size_t(record.ends[1])].position;
    return 1;
}

// The count keeps rising past capacity, so a result larger than capacity tells the caller that out
// holds only the first faces.
int32_t CMeshEdit::EdgeFaces(int32_t edge, int32_t* out, int32_t capacity) const
{
    if (!IsEdgeLive(edge))
        return -1;
    const int32_t head = m_edges[size_t(edge)].ring;
    int32_t count = 0;
    if (head < 0)
        return 0;
    int32_t node = head;
    do {
        if (count < capacity)
            out[count] = m_pool[size_t(node)].item;
        ++count;
        node = m_pool[size_t(node)].next;
    } while (node != head);
    return count;
}

// The edges are gathered first because each vertex depends on the following edge, and the last
// edge's successor is the first one.
int32_t CMeshEdit::FaceVertices(int32_t face, int32_t* out) const
{
    if (!IsFaceLive(face))
        return -1;
    const t_face& record = m_faces[size_t(face)];
    int32_t edges[kMaxFaceVertices];
    int32_t node = record.ring;
    for (int32_t k = 0; k < record.count; ++k) {
        edges[k] = m_pool[size_t(node)].item;
        node = m_pool[size_t(node)].next;
    }
    // Vertex k is the end of edge k that edge k + 1 does not share.
    for (int32_t k = 0; k < record.count; ++k) {
        const t_edge& edge = m_edges[size_t(edges[k])];
        const t_edge& next = m_edges[size_t(edges[(k + 1) % record.count])];
        // For face 4, 7, 9 the first edge may be stored as 4, 7 or 7, 4. Stored as 4, 7, its
        // second end 7 is shared with edge 7, 9, so 4 is written; stored as 7, 4, its second end
        // is not shared and 4 is written again.
        const int32_t shared = edge.ends[1] == next.ends[0] || edge.ends[1] == next.ends[1];
        out[k] = shared ? edge.ends[0] : edge.ends[1];
    }
    return record.count;
}

int32_t CMeshEdit::FaceNeighbours(int32_t face, int32_t* out) const
{
    if (!IsFaceLive(face))
        return -1;
    const t_face& record = m_faces[size_t(face)];
    int32_t node = record.ring;
    for (int32_t k = 0; k < record.count; ++k) {
        int32_t faces[2] = {-1, -1};
        const int32_t count = EdgeFaces(m_pool[size_t(node)].item, faces, 2);
        out[k] = -1;
        // For face 5, an edge with faces 2 and 5 gives 2, and a border edge with 5 alone leaves
        // -1. Faces beyond the second on an edge are not considered.
        for (int32_t j = 0; j < count && j < 2; ++j) {
            if (faces[j] != face)
                out[k] = faces[j];
        }
        node = m_pool[size_t(node)].next;
    }
    return record.count;
}

int CMeshEdit::RemoveFace(int32_t face, int removeEdges)
{
    if (!IsFaceLive(face))
        return 0;
    t_face& record = m_faces[size_t(face)];
    // Each pass takes the edge at the head until the ring is empty, and the resulting -1 is also
    // what makes IsFaceLive false.
    while (record.ring >= 0) {
        const int32_t edge = m_pool[size_t(record.ring)].item;
        RingRemove(record.ring, edge);
        RingRemove(m_edges[size_t(edge)].ring, face);
        // RemoveEdge refuses an edge that still has faces, so this comes after the face has left
        // the edge's ring. The 0 keeps the end vertices, even those left without edges.
        if (removeEdges && m_edges[size_t(edge)].ring < 0)
            RemoveEdge(edge, 0);
    }
    record.count = 0;
    RingAppend(m_freeFaces, face);
    --m_liveFaces;
    return 1;
}

int CMeshEdit::RemoveEdge(int32_t edge, int removeVertices)
{
    if (!IsEdgeLive(edge) || m_edges[size_t(edge)].ring >= 0)
        return 0;
    t_edge& record = m_edges[size_t(edge)];
    for (int32_t end : record.ends) {
        RingRemove(m_vertices[size_t(end)].ring, edge);
        // RemoveVertex refuses a vertex that still has other edges, so its answer can be ignored;
        // the edge must leave the vertex's ring first.
        if (removeVertices)
            RemoveVertex(end);
    }
    record.live = 0;
    RingAppend(m_freeEdges, edge);
    return 1;
}

int CMeshEdit::RemoveVertex(int32_t vertex)
{
    if (!IsVertexLive(vertex) || m_vertices[size_t(vertex)].ring >= 0)
        return 0;
    // A live vertex may have an empty ring, so unlike a face it needs a flag to mark its removal.
    m_vertices[size_t(vertex)].live = 0;
    RingAppend(m_freeVertices, vertex);
    return 1;
}
