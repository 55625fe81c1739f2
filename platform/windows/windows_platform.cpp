// Classic logs and account lookup of the Windows backend.
#include "platform/windows/windows_platform.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/record_buffer_log.h"
#include "platform/windows/win_support.h"

// After windows.h, which it needs.
#include <sddl.h>

namespace ravelstone::platform {

namespace {

// Holds many ordinary records per read; a larger record makes the read report the size it needs.
constexpr std::size_t kInitialReadBuffer = 64 * 1024;
constexpr DWORD kInitialAccountChars = 256;
// LookupAccountSidW reports the sizes it needs; a second refusal after growing is not expected.
constexpr int kLookupAttempts = 3;

class WindowsClassicLog final : public RecordBufferLog {
public:
    WindowsClassicLog(win::EventLogHandle handle, std::string name)
        : handle_(std::move(handle)), name_(std::move(name)), buffer_(kInitialReadBuffer) {}

    // A classic record carries its insertion strings alone: its names, UserData and XML come
    // from the channel of the log's name, by the record's number.
    RecordContent record_content(ClassicRecord& record) override {
        RecordContent told;
        RenderResult rendered = channel_record_xml(name_, record.record_number);
        if (rendered.ok) {
            told.xml = std::move(rendered.xml);
        } else {
            told.error = std::move(rendered.error);
        }
        return told;
    }

protected:
    RawRead read_buffer() override {
        RawRead raw;
        for (;;) {
            DWORD bytes_read = 0;
            DWORD bytes_needed = 0;
            if (ReadEventLogW(handle_.get(), EVENTLOG_BACKWARDS_READ | EVENTLOG_SEQUENTIAL_READ, 0,
                              buffer_.data(), static_cast<DWORD>(buffer_.size()), &bytes_read,
                              &bytes_needed)) {
                const std::size_t filled = std::min<std::size_t>(bytes_read, buffer_.size());
                raw.outcome = ReadOutcome::Records;
                raw.bytes = ByteView(buffer_.data(), filled);
                return raw;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                raw.outcome = ReadOutcome::EndOfLog;
                return raw;
            }
            // Only growth can help, and only when the read asks for more than it had.
            if (error == ERROR_INSUFFICIENT_BUFFER && bytes_needed > buffer_.size()) {
                try {
                    buffer_.resize(bytes_needed);
                } catch (const std::bad_alloc&) {
                    raw.outcome = ReadOutcome::Failed;
                    raw.error =
                        "no memory for a read buffer of " + std::to_string(bytes_needed) + " bytes";
                    return raw;
                }
                continue;
            }
            raw.outcome = ReadOutcome::Failed;
            raw.error = win::describe_error("ReadEventLogW", error);
            return raw;
        }
    }

private:
    win::EventLogHandle handle_;
    const std::string name_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

OpenClassicResult WindowsEventPlatform::open_classic_log(const std::string& server,
                                                         const std::string& name) {
    const std::wstring wide_server = win::to_wide(server);
    const std::wstring wide_name = win::to_wide(name);
    win::EventLogHandle handle(
        OpenEventLogW(server.empty() ? nullptr : wide_server.c_str(), wide_name.c_str()));
    if (!handle) {
        return {nullptr, win::describe_error("OpenEventLogW", GetLastError())};
    }
    return {std::make_unique<WindowsClassicLog>(std::move(handle), name), {}};
}

std::optional<std::string> WindowsEventPlatform::lookup_account_name(const std::string& sid) {
    const std::wstring wide_sid = win::to_wide(sid);
    PSID raw_sid = nullptr;
    if (wide_sid.empty() || !ConvertStringSidToSidW(wide_sid.c_str(), &raw_sid)) {
        return std::nullopt;
    }
    const win::LocalMemory owned_sid(raw_sid);

    std::vector<wchar_t> name(kInitialAccountChars);
    std::vector<wchar_t> domain(kInitialAccountChars);
    for (int attempt = 0; attempt < kLookupAttempts; ++attempt) {
        DWORD name_chars = static_cast<DWORD>(name.size());
        DWORD domain_chars = static_cast<DWORD>(domain.size());
        SID_NAME_USE use{};
        if (LookupAccountSidW(nullptr, raw_sid, name.data(), &name_chars, domain.data(),
                              &domain_chars, &use)) {
            return win::from_wide(name.data(), wcsnlen(name.data(), name.size()));
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return std::nullopt;
        }
        name.resize(std::max<std::size_t>(name.size(), name_chars));
        domain.resize(std::max<std::size_t>(domain.size(), domain_chars));
    }
    return std::nullopt;
}

}  // namespace ravelstone::platform
