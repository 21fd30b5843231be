// Inputs that put the server under faults: a drawing of nested blocks that stands for a
// billion lines in a few kilobytes, a large plain drawing, a small plot, and special files
// in place of results.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/server/ServerTestSupport.h"

namespace faults {

// An R12 DXF of depth + 1 nested blocks: the innermost holds one line, each other one
// inserts the one below fanOut times, and model space inserts the outermost once, so the
// drawing stands for fanOut^depth lines.
inline std::string NestedBlocksDxf(int depth, int fanOut) {
    std::string dxf = "  0\nSECTION\n  2\nBLOCKS\n";
    const auto block = [&](int n) { return "B" + std::to_string(n); };
    dxf += "  0\nBLOCK\n  8\n0\n  2\n" + block(0) +
           "\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n "
           "30\n0.0\n 11\n1.0\n 21\n1.0\n 31\n0.0\n  0\nENDBLK\n  8\n0\n";
    for (int n = 1; n <= depth; ++n) {
        dxf += "  0\nBLOCK\n  8\n0\n  2\n" + block(n) + "\n 70\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n";
        for (int i = 0; i < fanOut; ++i) {
            dxf += "  0\nINSERT\n  8\n0\n  2\n" + block(n - 1) + "\n 10\n" + std::to_string(i * 2) +
                   ".0\n 20\n0.0\n 30\n0.0\n";
        }
        dxf += "  0\nENDBLK\n  8\n0\n";
    }
    dxf += "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  8\n0\n  2\n" + block(depth) +
           "\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  0\nENDSEC\n  0\nEOF\n";
    return dxf;
}

// A multiple insert of rows x columns copies of a block holding one line.
inline std::string MultipleInsertDxf(int rows, int columns) {
    return "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nCELL\n 70\n0\n 10\n0.0\n 20\n0.0\n "
           "30\n0.0\n  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n1.0\n 21\n1.0\n "
           "31\n0.0\n"
           "  0\nENDBLK\n  8\n0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  8\n0\n  "
           "2\nCELL\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n" +
           std::to_string(columns) + "\n 71\n" + std::to_string(rows) +
           "\n 44\n2.0\n 45\n2.0\n  0\nENDSEC\n  0\nEOF\n";
}

// A small plot: a frame and a diagonal.
inline std::string SmallPlot() {
    return "IN;SP1;PU0,0;PD4000,0,4000,3000,0,3000,0,0,4000,3000;PU;SP0;\n";
}

// A listening Unix socket at path; the descriptor (closed by the caller), -1 on failure.
inline int MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.string().size() >= sizeof addr.sun_path) {
        return -1;
    }
    std::strcpy(addr.sun_path, path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace faults
