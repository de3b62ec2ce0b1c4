// Fixed-capacity arrays indexed from 1, first index fastest (column order),
// so that a column can be handed to BLAS as a contiguous vector with a
// known leading dimension. Every store uses these; no store grows at run time.
#pragma once

#include <cstddef>

template <class T, int N>
struct farr1 {
    T a[N];
    T& operator()(int i) { return a[i - 1]; }
    const T& operator()(int i) const { return a[i - 1]; }
    T* data() { return a; }
    const T* data() const { return a; }
    static constexpr int size() { return N; }
};

template <class T, int N1, int N2>
struct farr2 {
    T a[N1 * N2];
    T& operator()(int i, int j) { return a[(i - 1) + N1 * (j - 1)]; }
    const T& operator()(int i, int j) const { return a[(i - 1) + N1 * (j - 1)]; }
    T* col(int j) { return a + N1 * (j - 1); }
    const T* col(int j) const { return a + N1 * (j - 1); }
    T* data() { return a; }
    const T* data() const { return a; }
    static constexpr int ld() { return N1; }
};

template <class T, int N1, int N2, int N3>
struct farr3 {
    T a[N1 * N2 * N3];
    T& operator()(int i, int j, int k) { return a[(i - 1) + N1 * ((j - 1) + N2 * (k - 1))]; }
    const T& operator()(int i, int j, int k) const {
        return a[(i - 1) + N1 * ((j - 1) + N2 * (k - 1))];
    }
    T* data() { return a; }
    const T* data() const { return a; }
};

template <class T, int N1, int N2, int N3, int N4>
struct farr4 {
    T a[static_cast<std::size_t>(N1) * N2 * N3 * N4];
    static std::size_t at(int i, int j, int k, int l) {
        return static_cast<std::size_t>(i - 1) +
               static_cast<std::size_t>(N1) *
                   ((j - 1) + static_cast<std::size_t>(N2) * ((k - 1) + static_cast<std::size_t>(N3) * (l - 1)));
    }
    T& operator()(int i, int j, int k, int l) { return a[at(i, j, k, l)]; }
    const T& operator()(int i, int j, int k, int l) const { return a[at(i, j, k, l)]; }
    T* data() { return a; }
    static constexpr int ld() { return N1; }
};
