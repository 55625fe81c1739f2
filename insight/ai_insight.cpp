/*
 * Sends one prompt to a chat completions endpoint over libcurl and returns the answer, or a
 * description of what went wrong, as a single string. get_ai_insight runs the steps in order: it
 * parses and vets the address, builds the JSON body, performs a blocking transfer that collects
 * the reply in a capped buffer, and sorts the result into size, time-out, transport or HTTP
 * outcomes. The address that was vetted is the one handed to the transfer, so the key goes out
 * over TLS or stays on this machine. Curl objects are held in smart pointers, which lets each
 * early return release them.
 */
#include "insight/ai_insight.h"

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "insight/ai_response.h"
#include "platform/os/os_services.h"

namespace ravelstone {

namespace {

// Counted in code points, not UTF-16 units, so in UTF-8 the cut prompt is at most 24000 bytes
// before JSON escaping.
constexpr qsizetype kMaxPromptCodePoints = 6000;
constexpr char kDefaultBaseUrl[] = "https://api.openai.com/v1";
constexpr char kSystemPrompt[] =
    "You are an expert in Windows event log analysis. Provide clear, concise, and actionable "
    "insights for incident response and troubleshooting.";

// call_once makes threads that arrive together wait until the first has finished the global
// set-up, so this must run before other curl calls.
void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An answer is a few KiB (512 tokens); a body beyond this is not one, and holding it all would
// only cost memory.
constexpr std::size_t kMaxResponseBytes = 4 * 1024 * 1024;

struct ResponseBody {
    std::string bytes;
    // Tells a transfer ended by the size cap from other failed writes; curl reports both with the
    // same code.
    bool too_large = false;
};

size_t append_to_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<ResponseBody*>(user);
    const size_t n = size * count;
    // The body never grows past the cap, so this subtraction cannot wrap, as adding first could.
    // With 4194000 bytes held, 304 more fit: a block of 304 is kept, one of 305 sets the flag and
    // is dropped whole.
    if (n > kMaxResponseBytes - body->bytes.size()) {
        body->too_large = true;
        return 0;  // ends the transfer
    }
    body->bytes.append(data, n);
    return n;
}

// One deleter for each kind of curl object: the pointer type held by the unique_ptr picks the
// overload, and with it the matching free function.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* part) const { curl_free(part); }
};

// A part of a parsed URL, or empty when it has none.
std::string url_part(CURLU* url, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return {};
    }
    // The string belongs to curl and must go back through curl_free; the return value is copied
    // out before that happens.
    const std::unique_ptr<char, CurlDeleter> part(raw);
    return part.get();
}

// At most three digits, so the std::stoi that follows can neither throw nor overflow.
bool is_ascii_digits(const std::string& text) {
    return !text.empty() && text.size() <= 3 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// localhost, 127.0.0.0/8 in dotted decimal (curl writes every IPv4 form that way) or ::1.
bool is_loopback_host(std::string host) {
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = host.find('.', start);
        const bool last = part == 3;
        if (last != (dot == std::string::npos)) {
            return false;
        }
        const std::string number = host.substr(start, last ? std::string::npos : dot - start);
        if (!is_ascii_digits(number) || std::stoi(number) > 255 || (part == 0 && number != "127")) {
            return false;
        }
        start = dot + 1;
    }
    return true;
}

// The parsed service address, or why the key may not go there (in `refusal`). The key goes
// over TLS, or in clear text only to this machine; the same parse then drives the transfer, so
// what was checked is what is contacted.
std::unique_ptr<CURLU, CurlDeleter> service_address(const std::string& url, std::string& refusal) {
    std::unique_ptr<CURLU, CurlDeleter> parsed(curl_url());
    if (!parsed) {
        refusal = "could not start the HTTP client";
        return nullptr;
    }
    // The flag lets the parser accept schemes curl cannot transfer, so they reach the scheme check
    // below and get its clearer refusal. No scheme is guessed: an address without one fails here.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        refusal = "the service address is not a valid URL";
        return nullptr;
    }
    const std::string scheme = url_part(parsed.get(), CURLUPART_SCHEME);
    if (scheme == "https") {
        return parsed;
    }
    if (scheme != "http") {
        refusal = "the service address must use https:// (or http:// to this machine)";
        return nullptr;
    }
    const std::string host = url_part(parsed.get(), CURLUPART_HOST);
    if (!is_loopback_host(host)) {
        refusal = "plain http:// is allowed only to this machine; use https:// for " + host;
        return nullptr;
    }
    return parsed;
}

std::string request_body(const QString& prompt) {
    const nlohmann::ordered_json body = {
        {"model", "gpt-4o-mini"},
        {"messages",
         nlohmann::ordered_json::array(
             {{{"role", "system"}, {"content", kSystemPrompt}},
              {{"role", "user"},
               {"content", cut_to_code_points(prompt, kMaxPromptCodePoints).toStdString()}}})},
        {"max_tokens", 512},
        {"temperature", 0.3},
    };
    // A lone surrogate in the prompt must not stop the request: it goes as U+FFFD.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// What went wrong below HTTP, in words for the operator.
std::string transport_failure(CURL* curl, CURLcode code, const char* error_buffer) {
    // The buffer holds curl's specific message when there is one; when it is still empty, the
    // general text for the code stands in.
    const std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_CONNECT: {
            long os_error = 0;
            // Read from the handle of the failed transfer, so the handle must still be alive when
            // this function is called.
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
            return platform::is_connection_refused(os_error) ? "connection refused"
                                                             : "could not connect: " + detail;
        }
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "host not found: " + detail;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return "TLS failure: " + detail;
        default:
            return detail;
    }
}

}  // namespace

QString ai_base_url_from_environment() {
    // Unset, empty and blank values all fall back to the default address.
    const QString value = qEnvironmentVariable("OPENAI_BASE_URL").trimmed();
    return value.isEmpty() ? QString::fromLatin1(kDefaultBaseUrl) : value;
}

QString cut_to_code_points(const QString& text, qsizetype max_code_points) {
    qsizetype units = 0;
    for (qsizetype points = 0; points < max_code_points && units < text.size(); ++points) {
        // A high surrogate followed by a low one counts as one point and two units, so the cut
        // never splits a pair; a lone surrogate counts as one. With a limit of 2, "a", an emoji
        // and "b" give 1 and then 3 units, keeping "a" and the emoji. A limit of zero or less
        // gives an empty string.
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

QString get_ai_insight(const QString& prompt, const AiServiceConfig& config) {
    if (config.api_key.isEmpty()) {
        return QStringLiteral("OpenAI API key not set. Set OPENAI_API_KEY environment variable.");
    }
    ensure_curl_initialised();
    QString base = config.base_url;
    // Avoids a doubled slash in the joined path: a base ending in "v1//" gives
    // "v1/chat/completions".
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const std::string url = (base + QStringLiteral("/chat/completions")).toStdString();
    std::string refusal;
    // Declared before the transfer handle, which uses it until its own cleanup.
    const std::unique_ptr<CURLU, CurlDeleter> address = service_address(url, refusal);
    if (!address) {
        return ai_api_error(refusal, config.api_key);
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return ai_api_error("could not start the HTTP client", config.api_key);
    }

    const bool plain_http = url_part(address.get(), CURLUPART_SCHEME) == "http";
    const std::string body = request_body(prompt);
    const std::string authorization = "Authorization: Bearer " + config.api_key.toStdString();

    curl_slist* raw_headers = nullptr;
    // Each append copies its string and returns the list's head, which has to be carried into the
    // next call.
    raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    raw_headers = curl_slist_append(raw_headers, authorization.c_str());
    // No "Expect: 100-continue" wait before a long prompt.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    std::unique_ptr<curl_slist, CurlDeleter> headers(raw_headers);

    ResponseBody response;
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, address.get());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    // Older libcurl takes the same restriction as a bit mask instead of a list of names.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS,
                     static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    if (plain_http) {
        // Straight to this machine: a proxy from the environment would carry the key off it in
        // clear text.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // Curl keeps only this pointer and does not copy the data, so body must stay alive and
    // unchanged until the transfer ends.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    // Options are variadic, so the cast must give exactly the type curl reads; the same holds for
    // the long values here.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &append_to_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    // Covers the whole transfer, name look-up and connecting included. Zero would mean no limit.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(config.timeout.count()));
    // The program has other threads: curl must not time out name look-ups through signals.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);

    const CURLcode code = curl_easy_perform(handle);
    // Must come before the checks of code: stopping in append_to_body makes curl report a write
    // error, which would otherwise hide the real reason.
    if (response.too_large) {
        return ai_api_error("response larger than 4 MiB", config.api_key);
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return QStringLiteral("OpenAI API error: request timed out.");
    }
    if (code != CURLE_OK) {
        return ai_api_error(transport_failure(handle, code, error_buffer), config.api_key);
    }
    // Reached for HTTP errors too, since curl counts a 4xx or 5xx reply as a completed transfer;
    // status and body are therefore passed on together. Curl writes a long here, so the variable
    // must be one.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return ai_response_text(status, response.bytes, config.api_key);
}

}  // namespace ravelstone
