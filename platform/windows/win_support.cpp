/*
 * Moves text between UTF-8 and the wide strings of Windows calls, and puts system error codes into
 * words. to_wide measures with one call and fills with a second; describe_error passes the
 * system's message through from_wide.
 */
#include "platform/windows/win_support.h"

#include <climits>

#include "platform/utf16.h"

namespace ravelstone::platform::win {

std::wstring to_wide(std::string_view utf8) {
    // MultiByteToWideChar takes an int length and refuses zero. Empty text, oversized text and a
    // failed conversion all give an empty string, so callers cannot tell them apart.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return wide;
}

std::string from_wide(const wchar_t* text, std::size_t count) {
    std::u16string units(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(text[i]);
    }
    return utf16_to_utf8(units);
}

std::string describe_error(std::string_view what, DWORD code) {
    std::string description(what);
    description += " failed with error " + std::to_string(code);
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // The system allocates this text, and LocalFree must release it. When FormatMessageW fails,
    // the pointer is still null and nothing is freed.
    const LocalMemory owned(text);
    if (length > 0 && text != nullptr) {
        std::string message = from_wide(text, length);
        // System messages end in a line break.
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
            message.pop_back();
        }
        if (!message.empty()) {
            description += ": " + message;
        }
    }
    return description;
}

}  // namespace ravelstone::platform::win
