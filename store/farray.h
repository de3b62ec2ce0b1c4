// Fixed-capacity arrays indexed from 1, first index fastest (column order),
// so that a column can be handed to BLAS as a contiguous vector with a
// known leading dimension. Every store uses these; no store grows at run time.
#pragma once

#include <complex>
#include <cstddef>

// The storage cell of an element: the element type itself, or for a complex
// number a plain pair of reals with the same layout. The large complex stores
// then need no constructor at all and stay zero-filled static storage, which
// also keeps compilers from evaluating millions of constructors at build time.
template <class T>
struct fcell {
    using type = T;
};
template <class R>
struct fcell<std::complex<R>> {
    struct type {
        R re, im;
    };
    static_assert(sizeof(type) == sizeof(std::complex<R>) && alignof(type) == alignof(std::complex<R>));
};

template <class T, int N>
struct farr1 {
    typename fcell<T>::type a[N];
    T* data() { return reinterpret_cast<T*>(a); }
    const T* data() const { return reinterpret_cast<const T*>(a); }
    T& operator()(int i) { return data()[i - 1]; }
    const T& operator()(int i) const { return data()[i - 1]; }
    static constexpr int size() { return N; }
};

template <class T, int N1, int N2>
struct farr2 {
    typename fcell<T>::type a[N1 * N2];
    T* data() { return reinterpret_cast<T*>(a); }
    const T* data() const { return reinterpret_cast<const T*>(a); }
    T& operator()(int i, int j) { return data()[(i - 1) + N1 * (j - 1)]; }
    const T& operator()(int i, int j) const { return data()[(i - 1) + N1 * (j - 1)]; }
    T* col(int j) { return data() + N1 * (j - 1); }
    const T* col(int j) const { return data() + N1 * (j - 1); }
    static constexpr int ld() { return N1; }
};

template <class T, int N1, int N2, int N3>
struct farr3 {
    typename fcell<T>::type a[N1 * N2 * N3];
    T* data() { return reinterpret_cast<T*>(a); }
    const T* data() const { return reinterpret_cast<const T*>(a); }
    T& operator()(int i, int j, int k) { return data()[(i - 1) + N1 * ((j - 1) + N2 * (k - 1))]; }
    const T& operator()(int i, int j, int k) const {
        return data()[(i - 1) + N1 * ((j - 1) + N2 * (k - 1))];
    }
};

template <class T, int N1, int N2, int N3, int N4>
struct farr4 {
    typename fcell<T>::type a[static_cast<std::size_t>(N1) * N2 * N3 * N4];
    static std::size_t at(int i, int j, int k, int l) {
        return static_cast<std::size_t>(i - 1) +
               static_cast<std::size_t>(N1) *
                   ((j - 1) + static_cast<std::size_t>(N2) * ((k - 1) + static_cast<std::size_t>(N3) * (l - 1)));
    }
    T* data() { return reinterpret_cast<T*>(a); }
    const T* data() const { return reinterpret_cast<const T*>(a); }
    T& operator()(int i, int j, int k, int l) { return data()[at(i, j, k, l)]; }
    const T& operator()(int i, int j, int k, int l) const { return data()[at(i, j, k, l)]; }
    static constexpr int ld() { return N1; }
};
