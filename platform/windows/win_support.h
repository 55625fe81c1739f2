#pragma once

// Small Windows helpers of the backend: owning wrappers for the handles it opens, so that each is
// released on every path, and UTF-8/UTF-16 text conversion and error descriptions.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winevt.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ravelstone::platform::win {

// Owns one handle and releases it with `Closer` in the destructor. Move-only.
template <typename Handle, typename Closer>
class UniqueHandle final {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

    void reset() noexcept {
        if (handle_ != nullptr) {
            Closer{}(handle_);
            handle_ = nullptr;
        }
    }

private:
    Handle handle_ = nullptr;
};

struct CloseEventLogCloser {
    void operator()(HANDLE handle) const noexcept { CloseEventLog(handle); }
};
struct EvtCloser {
    void operator()(EVT_HANDLE handle) const noexcept { EvtClose(handle); }
};
struct LocalFreeCloser {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

using EventLogHandle = UniqueHandle<HANDLE, CloseEventLogCloser>;
using EvtHandle = UniqueHandle<EVT_HANDLE, EvtCloser>;
using LocalMemory = UniqueHandle<void*, LocalFreeCloser>;

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// `count` UTF-16 code units; unpaired surrogates become U+FFFD.
std::string from_wide(const wchar_t* text, std::size_t count);

// "<what> failed with error <code>: <system text>".
std::string describe_error(std::string_view what, DWORD code);

}  // namespace ravelstone::platform::win
