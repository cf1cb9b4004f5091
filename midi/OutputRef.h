#pragma once

#include <cstdint>

/** How the real-time path names an output of the pool: its slot and the generation the slot had
    when the reference was taken. A message for a slot whose generation has moved on (the device was
    closed or reopened since) is dropped. The default reference names no output.
*/
struct OutputRef
{
    int slot = -1;
    std::uint32_t generation = 0;

    bool isValid() const noexcept { return slot >= 0; }
};
