// Heap use of the whole process (host, modules and runner): every operator new of the binary that includes
// alloc_counter.cpp is counted, with the bytes live now and their peak.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloccount {

struct Figures {
    uint64_t allocations = 0;
    size_t live = 0;  // bytes
    size_t peak = 0;  // bytes, since the last resetPeak
};

Figures now();
void resetPeak();

}  // namespace alloccount
