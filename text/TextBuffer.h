#pragma once
// Text built up for output: unlike std::string it never fills room it is about to
// write over, which is most of the cost of spelling millions of short fields.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

class TextBuffer {
public:
    // Room for at least n more bytes; write them at the pointer, then call grow.
    char* room(size_t n)
    {
        if (capacity_ - size_ < n) reallocate(size_ + n);
        return data_.get() + size_;
    }
    void grow(size_t n) { size_ += n; }

    void append(std::string_view text)
    {
        // An empty view may point nowhere (an empty buffer's view does), and memcpy must
        // never be given a null pointer, not even to copy nothing.
        if (text.empty()) return;
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    void append(char c)
    {
        *room(1) = c;
        ++size_;
    }
    TextBuffer& operator+=(std::string_view text)
    {
        append(text);
        return *this;
    }
    TextBuffer& operator+=(char c)
    {
        append(c);
        return *this;
    }

    // Takes back the last n bytes.
    void shrink(size_t n) { size_ -= n; }

    std::string_view view() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }

    void appendNumber(int32_t value)
    {
        char* start = room(12);
        size_ += static_cast<size_t>(std::to_chars(start, start + 12, value).ptr - start);
    }

private:
    void reallocate(size_t needed)
    {
        size_t capacity = capacity_ ? capacity_ * 2 : 256;
        while (capacity < needed) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};
