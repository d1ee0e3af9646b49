// Heap diagnostics: a histogram of the allocated blocks by size class.
#pragma once

class CBaseObject;

// Writes through the object's Log, one line per call and without line breaks,
// the histogram of the small-block allocator's blocks in use (16 classes up to
// 262144 bytes and one above) and the totals: those blocks together with what
// else the process heap has handed out (large blocks), and the process heap's
// free blocks.
void HeapDump(CBaseObject& object);
