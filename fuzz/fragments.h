#pragma once

#include <cstdint>
#include <vector>

// Fragment sizes for a fuzzed server stream: 0 plays it in one piece; any other seed gives
// pieces of 1 to 16 bytes, cycling, so line ends fall at every place in a read.
inline std::vector<int> fragmentSizes(uint8_t seed)
{
    if (seed == 0)
        return {1 << 20};
    std::vector<int> sizes;
    for (int i = 0; i < 8; ++i)
        sizes.push_back(1 + ((seed >> (i % 4)) + i * 5) % 16);
    return sizes;
}
