// Builds small SHX files in memory for the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace shxtest {

inline void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(uint8_t(v & 255));
    b.push_back(uint8_t(v >> 8));
}

// A shapes 1.0 file: font information (above, below, modes) and shapes by code.
inline std::vector<uint8_t> ShapesFile(const std::map<unsigned, std::vector<uint8_t>>& shapes,
                                       uint8_t above = 10, uint8_t below = 2, uint8_t modes = 0) {
    std::map<unsigned, std::vector<uint8_t>> recs;
    recs[0] = {'T', 0, above, below, modes, 0};
    for (auto& [code, defs] : shapes) {
        std::vector<uint8_t> r{0};
        r.insert(r.end(), defs.begin(), defs.end());
        recs[code] = r;
    }
    std::string sig = "AutoCAD-86 shapes 1.0\r\n\x1a";
    std::vector<uint8_t> b(sig.begin(), sig.end());
    Put16(b, recs.begin()->first);
    Put16(b, recs.rbegin()->first);
    Put16(b, unsigned(recs.size()));
    for (auto& [code, r] : recs) {
        Put16(b, code);
        Put16(b, unsigned(r.size()));
    }
    for (auto& [code, r] : recs)
        b.insert(b.end(), r.begin(), r.end());
    return b;
}

}  // namespace shxtest
