#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::test {

// PackBits exactly as its state machine is described, one byte at a time: the
// plain encoding the run-length stage's faster loops are checked against.
inline std::vector<uint8_t> plainPackBits(const std::vector<uint8_t>& in)
{
    std::vector<uint8_t> out;
    size_t count = 0;  // index of the open packet's count byte
    int state = 0;
    uint8_t x = 0;
    for (const uint8_t b : in) {
        switch (state) {
        case 0:  // a packet starts
            count = out.size();
            out.push_back(0);
            out.push_back(b);
            x = b;
            state = 1;
            break;
        case 1:  // one byte held
            if (b == x) {
                out[count] = 0xFF;
                state = 4;
            } else {
                out[count] = 1;
                out.push_back(b);
                x = b;
                state = 2;
            }
            break;
        case 2:  // a literal
            ++out[count];
            out.push_back(b);
            if (b == x) {
                state = 3;
            } else if (out[count] == 127) {
                state = 0;
            }
            x = b;
            break;
        case 3:  // a literal ending in a pair
            if (b == x) {
                out[count] = static_cast<uint8_t>(out[count] - 2);
                count = out.size() - 2;
                out[count] = 0xFE;
                state = 4;
            } else if (out[count] == 127) {
                count = out.size();
                out.push_back(0);
                out.push_back(b);
                x = b;
                state = 1;
            } else if (out[count] == 126) {
                out[count] = 127;
                out.push_back(b);
                state = 0;
            } else {
                ++out[count];
                out.push_back(b);
                x = b;
                state = 2;
            }
            break;
        default:  // a repeat
            if (b == x) {
                if (--out[count] == 0x81) state = 0;
            } else {
                count = out.size();
                out.push_back(0);
                out.push_back(b);
                x = b;
                state = 1;
            }
            break;
        }
    }
    return out;
}

}  // namespace kv::test
