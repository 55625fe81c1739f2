#pragma once

// The growing output of one rendering, written through raw pointers: callers reserve the most
// a piece can take, write, then commit. Growth stops at a fixed limit, which fails the record.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "platform/offline/evtx/damage.h"

namespace ravelstone::platform::offline::evtx {

class TextBuffer final {
public:
    explicit TextBuffer(std::size_t limit) : limit_(limit) {}

    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    void clear() { size_ = 0; }
    void truncate(std::size_t size) { size_ = size; }

    // Room for `n` more bytes; returns where they go.
    char* reserve(std::size_t n) {
        if (n > cap_ - size_) {
            grow(n);
        }
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void append(const char* text, std::size_t n) {
        char* out = reserve(n);
        std::memcpy(out, text, n);
        size_ += n;
    }
    void append(const std::string& text) { append(text.data(), text.size()); }
    void push(char c) {
        *reserve(1) = c;
        ++size_;
    }

private:
    void grow(std::size_t n) {
        if (n > limit_ - size_) {
            fail(kNoOffset, "rendered event exceeds " + std::to_string(limit_ >> 20) + " MiB");
        }
        std::size_t cap = cap_ ? cap_ : 4096;
        while (cap - size_ < n) {
            cap *= 2;
        }
        if (cap > limit_) {
            cap = limit_;  // never past the limit, so size_ <= limit_ always holds
        }
        auto bigger = std::make_unique<char[]>(cap);
        if (size_ != 0) {
            std::memcpy(bigger.get(), data_.get(), size_);
        }
        data_ = std::move(bigger);
        cap_ = cap;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::size_t limit_;
};

}  // namespace ravelstone::platform::offline::evtx
