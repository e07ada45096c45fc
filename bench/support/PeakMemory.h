// What the memory benchmarks share: the process's peak resident memory and
// the window sizes they run at (both by default, or one given on the
// command line). Linux only (/proc/self/status).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// VmHWM in MB; 0 when it cannot be read.
inline double peakRssMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// 540 x 960 and 1080 x 1920 without `arg`; else the one "WIDTHxHEIGHT" it
// names, 64 to 4096 each way, or nothing when it names none.
inline std::optional<std::vector<std::pair<int, int>>> windowSizes(const char* arg) {
    if (arg == nullptr) return std::vector<std::pair<int, int>>{{540, 960}, {1080, 1920}};
    int w = 0, h = 0;
    if (std::sscanf(arg, "%dx%d", &w, &h) != 2 || w < 64 || h < 64 || w > 4096 || h > 4096) return std::nullopt;
    return std::vector<std::pair<int, int>>{{w, h}};
}

}  // namespace bench_support
