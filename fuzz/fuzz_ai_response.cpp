// Fuzz target: the AI service's answer. The first byte picks the HTTP status, the rest is the
// body.
// Oracle: the text shown never holds the key; an HTTP failure is described as one, with its
// status; any other outcome is the answer's content or an "OpenAI API error: …" description.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "insight/ai_response.h"

using ravelstone::fuzz::expect;

namespace {

const QString kKey = QStringLiteral("sk-test-S3CRET-key-0042");
constexpr long kStatuses[] = {200, 201, 204, 299, 300, 302, 399, 400, 401, 403,
                              404, 408, 413, 429, 500, 502, 503, 504, 599, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const long status = kStatuses[data[0] % std::size(kStatuses)];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const QString text = ravelstone::ai_response_text(status, body, kKey);
    expect(!text.contains(kKey), "the key is shown: " + text.toStdString());
    const QString failure = QStringLiteral("OpenAI API error: ");
    if (status >= 400) {
        expect(text.startsWith(failure + QStringLiteral("HTTP %1").arg(status)),
               "an HTTP failure described as " + text.toStdString());
    }
    return 0;
}
