// Fixed-length character fields as the stores keep them: blank-padded,
// never terminated, cut to the field width on assignment.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

template <int N>
struct fchar {
    char c[N];

    // a field starts blank, as the stores' character fields do
    constexpr fchar() {
        for (char& ch : c) ch = ' ';
    }

    void set(std::string_view s) {
        std::size_t n = s.size() < static_cast<std::size_t>(N) ? s.size() : N;
        std::memcpy(c, s.data(), n);
        std::memset(c + n, ' ', N - n);
    }
    void blank() { std::memset(c, ' ', N); }
    // length without trailing blanks
    int len_trim() const {
        int n = N;
        while (n > 0 && c[n - 1] == ' ') --n;
        return n;
    }
    std::string str() const { return std::string(c, static_cast<std::size_t>(len_trim())); }
    std::string full() const { return std::string(c, N); }
    std::string_view view() const { return std::string_view(c, N); }
    char& operator[](int i) { return c[i]; }  // 0-based
    char operator[](int i) const { return c[i]; }
    static constexpr int size() { return N; }
};
