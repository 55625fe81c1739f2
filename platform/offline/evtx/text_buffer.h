#pragma once

// The growing output of one rendering, written through raw pointers: callers reserve the most
// a piece can take, write, then commit. Growth stops at a limit, which fails the record; a
// caller whose worst case may not fit in the room left writes through scratch room of its own
// and appends what it wrote, so that only text really written meets the limit.
// Every check compares a request with the room left, never a sum or a difference that could
// wrap, and a commit past what was reserved stops the program before the overrun spreads.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/offline/evtx/damage.h"

namespace ravelstone::platform::offline::evtx {

class TextBuffer final {
public:
    explicit TextBuffer(std::size_t limit) : limit_(limit), max_limit_(limit) {}

    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    // Shortens the text (never lengthens it).
    void truncate(std::size_t size) { size_ = std::min(size, size_); }
    // Empties the buffer; what follows may take `limit` bytes (at most the construction limit).
    void clear(std::size_t limit) {
        size_ = 0;
        refused_ = false;
        reserved_ = 0;
        limit_ = std::min(limit, max_limit_);
        usable_ = std::min(cap_, limit_);
    }
    void clear() { clear(max_limit_); }
    // The bytes it holds, whatever its text.
    std::size_t capacity() const { return cap_; }
    // Empties the buffer and gives its memory back when it holds more than `keep` bytes: a
    // buffer that grew for one large record does not stay at that size.
    void release_above(std::size_t keep) {
        if (cap_ > keep) {
            data_.reset();
            cap_ = 0;
            size_ = 0;
            usable_ = 0;
            reserved_ = 0;
        }
    }
    // Whether growth was refused at the limit since the last clear.
    bool refused() const { return refused_; }
    // How many more bytes the limit lets it take.
    std::size_t room() const { return size_ < limit_ ? limit_ - size_ : 0; }

    // Room for `n` more bytes; returns where they go.
    char* reserve(std::size_t n) {
        // size_ <= usable_ always holds (commit checks it), so the difference cannot wrap.
        if (n > usable_ - size_) {
            grow(n);
        }
        reserved_ = size_ + n;
        return data_.get() + size_;
    }
    // Ends what was written since the last reserve at `end`. Past the reserved room is a bug of
    // the caller that has already written out of bounds: stop rather than go on corrupted.
    void commit(const char* end) {
        const char* begin = data_.get();
        if (end < begin + size_ || static_cast<std::size_t>(end - begin) > reserved_) {
            std::fputs("TextBuffer: write past the reserved room\n", stderr);
            std::abort();
        }
        size_ = static_cast<std::size_t>(end - begin);
    }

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
        if (size_ > limit_ || n > limit_ - size_) {
            refused_ = true;
            fail(kNoOffset, "rendered event exceeds " + std::to_string(limit_ >> 10) + " KiB");
        }
        if (n > cap_ - size_) {
            std::size_t cap = cap_ ? cap_ : 4096;
            while (cap - size_ < n) {
                cap *= 2;
            }
            cap = std::min(cap, max_limit_);
            auto bigger = std::make_unique<char[]>(cap);
            if (size_ != 0) {
                std::memcpy(bigger.get(), data_.get(), size_);
            }
            data_ = std::move(bigger);
            cap_ = cap;
        }
        usable_ = std::min(cap_, limit_);
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::size_t usable_ = 0;    // min(cap_, limit_); size_ never exceeds it
    std::size_t reserved_ = 0;  // end of the room the last reserve gave
    std::size_t limit_;
    std::size_t max_limit_;
    bool refused_ = false;
};

}  // namespace ravelstone::platform::offline::evtx
