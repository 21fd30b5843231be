// The vertices of a light-weight polyline. Most polylines have neither widths nor bulges,
// and then only their points are held, two doubles a vertex; the first width or bulge that
// is set gives every vertex room for all five values. Vertices are read and written whole,
// by value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace dwgkit {

struct LwVertex {
    double x = 0, y = 0, startWidth = 0, endWidth = 0, bulge = 0;
};

class LwVertexList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LwVertex;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = LwVertex;

        const_iterator() = default;
        const_iterator(const LwVertexList* list, std::size_t i) : list_(list), i_(i) {}
        LwVertex operator*() const { return (*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const LwVertexList* list_ = nullptr;
        std::size_t i_ = 0;
    };

    LwVertexList() = default;
    LwVertexList(std::initializer_list<LwVertex> vertices) {
        reserve(vertices.size());
        for (const LwVertex& v : vertices) {
            push_back(v);
        }
    }
    LwVertexList(const LwVertexList& o) { *this = o; }
    LwVertexList(LwVertexList&& o) noexcept { swap(o); }
    LwVertexList& operator=(const LwVertexList& o) {
        if (this == &o) {
            return *this;
        }
        if (capacity_ < o.size_ || full_ != o.full_) {
            std::free(data_);
            data_ = nullptr;
            size_ = capacity_ = 0;
            full_ = o.full_;
            if (o.size_ != 0) {
                data_ = Allocate(o.size_ * o.stride());
                capacity_ = o.size_;
            }
        }
        if (o.size_ != 0) {
            std::memcpy(data_, o.data_, o.size_ * o.stride() * sizeof(double));
        }
        size_ = o.size_;
        return *this;
    }
    LwVertexList& operator=(LwVertexList&& o) noexcept {
        swap(o);
        return *this;
    }
    ~LwVertexList() { std::free(data_); }
    void swap(LwVertexList& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        std::swap(full_, o.full_);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    LwVertex operator[](std::size_t i) const {
        const double* p = data_ + i * stride();
        return full_ ? LwVertex{p[0], p[1], p[2], p[3], p[4]} : LwVertex{p[0], p[1]};
    }
    LwVertex back() const { return (*this)[size_ - 1]; }

    void set(std::size_t i, const LwVertex& v) {
        if (!full_ && HasMore(v)) {
            Relayout(capacity_, true);
        }
        Write(i, v);
    }
    void push_back(const LwVertex& v) {
        const bool full = full_ || HasMore(v);
        if (size_ == capacity_ || full != full_) {
            Relayout(size_ == capacity_ ? std::max<std::size_t>(4, std::size_t{capacity_} * 2)
                                        : capacity_,
                     full);
        }
        Write(size_, v);
        ++size_;
    }
    void reserve(std::size_t n) {
        if (n > capacity_) {
            Relayout(n, full_);
        }
    }
    // New vertices are at (0, 0) without widths or bulge.
    void resize(std::size_t n) {
        reserve(n);
        if (n > size_) {
            std::fill(data_ + size_ * stride(), data_ + n * stride(), 0.0);
        }
        size_ = static_cast<std::uint32_t>(n);
    }
    void clear() { size_ = 0; }

private:
    static constexpr std::size_t kMaxVertices = 0x7FFFFFFF;

    std::size_t stride() const { return full_ ? 5 : 2; }
    static bool HasMore(const LwVertex& v) {
        return v.startWidth != 0 || v.endWidth != 0 || v.bulge != 0;
    }
    void Write(std::size_t i, const LwVertex& v) {
        double* p = data_ + i * stride();
        p[0] = v.x;
        p[1] = v.y;
        if (full_) {
            p[2] = v.startWidth;
            p[3] = v.endWidth;
            p[4] = v.bulge;
        }
    }
    static double* Allocate(std::size_t doubles) {
        void* p = std::malloc(doubles * sizeof(double));
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<double*>(p);
    }
    // Room for n vertices, all five values each when full.
    void Relayout(std::size_t n, bool full) {
        if (n > kMaxVertices) {
            throw std::bad_alloc();
        }
        LwVertexList fresh;
        fresh.data_ = Allocate(std::max<std::size_t>(n, 1) * (full ? 5 : 2));
        fresh.capacity_ = static_cast<std::uint32_t>(n);
        fresh.full_ = full;
        for (std::size_t i = 0; i < size_; ++i) {
            fresh.Write(i, (*this)[i]);
        }
        fresh.size_ = size_;
        swap(fresh);
    }

    double* data_ = nullptr;
    std::uint32_t size_ = 0, capacity_ = 0;  // vertices
    bool full_ = false;
};

}  // namespace dwgkit
