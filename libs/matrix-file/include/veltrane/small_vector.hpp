#pragma once

// A vector that holds up to N elements in itself and allocates only beyond that. The ratings of a
// row use it, so that reading a row allocates nothing for them in the usual case. It owns its
// elements like std::vector and offers the part of its interface the program uses.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace veltrane {

template <class T, std::size_t N> class SmallVector {
    static_assert(N > 0);
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() noexcept = default;
    SmallVector(std::initializer_list<T> items) { append(items.begin(), items.end()); }
    template <std::input_iterator It> SmallVector(It first, It last) { append(first, last); }
    SmallVector(const std::vector<T>& items) { append(items.begin(), items.end()); }
    SmallVector(const SmallVector& other) { append(other.begin(), other.end()); }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    ~SmallVector() { destroy(); }

    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) {
            assign(other.begin(), other.end());
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            destroy();
            data_ = inline_data();
            size_ = 0;
            capacity_ = N;
            take(other);
        }
        return *this;
    }
    SmallVector& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return capacity_; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return data_ + size_; }
    T& operator[](size_type i) noexcept { return data_[i]; }
    const T& operator[](size_type i) const noexcept { return data_[i]; }
    T& at(size_type i) {
        check_index(i);
        return data_[i];
    }
    const T& at(size_type i) const {
        check_index(i);
        return data_[i];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    void reserve(size_type wanted) {
        if (wanted > capacity_) {
            reallocate(wanted);
        }
    }

    template <class... Args> T& emplace_back(Args&&... args) {
        if (size_ == capacity_) {
            // The new element is made before the old ones move, as it may be made from one.
            const size_type grown = grown_capacity(size_ + 1);
            T* fresh = allocate(grown);
            T* made;
            try {
                made = ::new (static_cast<void*>(fresh + size_)) T(std::forward<Args>(args)...);
            } catch (...) {
                deallocate(fresh);
                throw;
            }
            relocate_to(fresh, grown);
            ++size_;
            return *made;
        }
        T* made = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
        ++size_;
        return *made;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() noexcept {
        --size_;
        std::destroy_at(data_ + size_);
    }

    void clear() noexcept {
        std::destroy(data_, data_ + size_);
        size_ = 0;
    }

    void resize(size_type count) {
        resize_with(count, [](T* at) { ::new (static_cast<void*>(at)) T(); });
    }
    void resize(size_type count, const T& item) {
        resize_with(count, [&item](T* at) { ::new (static_cast<void*>(at)) T(item); });
    }

    void assign(size_type count, const T& item) {
        if (count > capacity_ ||
            (size_ > 0 && std::addressof(item) >= data_ && std::addressof(item) < data_ + size_)) {
            SmallVector fresh;
            fresh.resize(count, item);
            *this = std::move(fresh);
            return;
        }
        clear();
        resize(count, item);
    }
    template <std::input_iterator It> void assign(It first, It last) {
        SmallVector fresh;
        fresh.append(first, last);
        *this = std::move(fresh);
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        T* from = data_ + (first - data_);
        T* to = data_ + (last - data_);
        if (from != to) {
            T* new_end = std::move(to, end(), from);
            std::destroy(new_end, end());
            size_ = static_cast<std::uint32_t>(new_end - data_);
        }
        return from;
    }

    iterator insert(const_iterator position, const T& item) {
        const auto index = static_cast<size_type>(position - data_);
        T copy(item);
        emplace_back(std::move(copy));
        std::rotate(data_ + index, data_ + size_ - 1, data_ + size_);
        return data_ + index;
    }

    friend bool operator==(const SmallVector& a, const SmallVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallVector& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    T* inline_data() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
    bool is_inline() const noexcept {
        return data_ == reinterpret_cast<const T*>(static_cast<const void*>(inline_));
    }

    void check_index(size_type i) const {
        if (i >= size_) {
            throw std::out_of_range("SmallVector index out of range");
        }
    }

    static constexpr size_type kMaxSize = std::numeric_limits<std::uint32_t>::max();

    size_type grown_capacity(size_type needed) const {
        if (needed > kMaxSize) {
            throw std::length_error("SmallVector too long");
        }
        return std::min(std::max(needed, size_type{capacity_} * 2), kMaxSize);
    }

    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static T* allocate(size_type count) {
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    static void deallocate(T* block) noexcept { ::operator delete(static_cast<void*>(block)); }

    // Moves the elements into `fresh` (of `count` places) and lets go of the old storage.
    void relocate_to(T* fresh, size_type count) noexcept {
        std::uninitialized_move(data_, data_ + size_, fresh);
        std::destroy(data_, data_ + size_);
        if (!is_inline()) {
            deallocate(data_);
        }
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(count);
    }

    void reallocate(size_type count) {
        if (count > kMaxSize) {
            throw std::length_error("SmallVector too long");
        }
        relocate_to(allocate(count), count);
    }

    template <class Make> void resize_with(size_type count, Make make) {
        if (count < size_) {
            std::destroy(data_ + count, data_ + size_);
            size_ = static_cast<std::uint32_t>(count);
            return;
        }
        reserve(count);
        while (size_ < count) {
            make(data_ + size_);
            ++size_;
        }
    }

    template <class It> void append(It first, It last) {
        if constexpr (std::forward_iterator<It>) {
            reserve(size_ + static_cast<size_type>(std::distance(first, last)));
        }
        for (; first != last; ++first) {
            emplace_back(*first);
        }
    }

    void take(SmallVector& other) noexcept {
        if (other.is_inline()) {
            std::uninitialized_move(other.data_, other.data_ + other.size_, inline_data());
            size_ = other.size_;
            other.clear();
            return;
        }
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = other.inline_data();
        other.size_ = 0;
        other.capacity_ = N;
    }

    void destroy() noexcept {
        clear();
        if (!is_inline()) {
            deallocate(data_);
        }
    }

    T* data_ = inline_data();
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = N;
    alignas(T) unsigned char inline_[N * sizeof(T)];
};

} // namespace veltrane
