/*
 * Maps small unit numbers to C streams. The lookup in stream() serves reading, writing and
 * flushing alike: 5 and 6 give the current stdin and stdout on each call, the others come from a
 * table that open fills and close empties. A null slot means closed, so writing to such a unit
 * does nothing and reading from it fails.
 */
#include "store/units.h"

#include <cstdlib>

namespace units {
namespace {

constexpr int MXUNIT = 20;
std::FILE* table[MXUNIT];

std::FILE* stream(int unit) {
    if (unit == 5) return stdin;
    if (unit == 6) return stdout;
    if (unit < 0 || unit >= MXUNIT) return nullptr;
    return table[unit];
}

}  // namespace

bool open(int unit, const std::string& name, mode m) {
    if (unit < 0 || unit >= MXUNIT || unit == 5 || unit == 6) return false;
    // Closing first keeps a reopened unit from leaking its old stream; if fopen then fails, the
    // unit is left closed.
    close(unit);
    const char* how = "r";
    switch (m) {
        case mode::read: how = "r"; break;
        case mode::write: how = "w"; break;
        case mode::append: how = "a"; break;
        case mode::readbin: how = "rb"; break;
        case mode::writebin: how = "wb"; break;
    }
    table[unit] = std::fopen(name.c_str(), how);
    return table[unit] != nullptr;
}

void close(int unit) {
    if (unit < 0 || unit >= MXUNIT || unit == 5 || unit == 6) return;
    if (table[unit]) std::fclose(table[unit]);
    table[unit] = nullptr;
}

bool isopen(int unit) { return stream(unit) != nullptr; }

std::FILE* file(int unit) { return stream(unit); }

void put(int unit, std::string_view text) {
    std::FILE* f = stream(unit);
    if (!f || unit == 5 || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), f);
    // the terminal shows each record as it is written
    if (unit == 6) std::fflush(f);
}

void putline(int unit, std::string_view text) {
    std::FILE* f = stream(unit);
    if (!f || unit == 5) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    if (unit == 6) std::fflush(f);
}

bool getline(int unit, std::string& line) {
    std::FILE* f = stream(unit);
    line.clear();
    if (!f) return false;
    int c = std::fgetc(f);
    // Only an end of file before the first character fails; a last line without a line end still
    // counts as a record.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void flush(int unit) {
    std::FILE* f = stream(unit);
    if (f) std::fflush(f);
}

void stop(std::string_view message) {
    std::fflush(nullptr);
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(nullptr);
    // The hook may jump away, so all output is flushed before it; if it returns, exit still ends
    // the program.
    if (stophook) stophook();
    std::exit(1);
}

}  // namespace units
