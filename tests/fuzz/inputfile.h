// Writes the bytes of one fuzzing input to a file in the harness's folder,
// for the readers that take a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline bool writeinput(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    if (size > 0) std::fwrite(data, 1, size, f);
    return std::fclose(f) == 0;
}
