/*
 * Takes the form out of an HTML page by plain text search, posts it with libcurl, and splits a
 * posted body back into its fields, so a test can play both the browser and the receiver. The
 * reader fills a PageForm that the poster sends on unchanged and in the same order. The search
 * expects an upper-case FORM tag, double quotes, and a value after each name. Separately, it
 * writes a shell script that lets a real headless Chromium do the same job and signals its end
 * with a file.
 */
#include "tests/toolbox/app/FormPost.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace kv::test {
namespace {

std::string unescapeHtml(const std::string& text)
{
    static const std::pair<const char*, char> references[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // Goes through the text once and does not look at its own output again, so "&amp;lt;" becomes
    // "&lt;" and not "<". Other references are copied as they stand.
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [reference, c] : references) {
            if (text.compare(at, std::char_traits<char>::length(reference), reference) == 0) {
                out += c;
                at += std::char_traits<char>::length(reference);
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[at++];
    }
    return out;
}

// The quoted text after `key="` from `from` on; empty when there is none.
std::string quotedAfter(const std::string& page, const std::string& key, size_t from, size_t* end = nullptr)
{
    size_t at = page.find(key + "=\"", from);
    if (at == std::string::npos) return {};
    // Steps over the key, the equals sign and the opening quote.
    at += key.size() + 2;
    size_t close = page.find('"', at);
    if (end) *end = close;
    return page.substr(at, close - at);
}

// Reports all bytes as taken; any other count would make libcurl fail the transfer. Without a
// callback the reply would go to standard output.
size_t discardReply(char*, size_t size, size_t count, void*) { return size * count; }

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string urlDecode(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '+') {
            // A percent sign counts as an escape only with two hex digits behind it: "%41" gives
            // 4*16+1 = 65, an "A", while the sign in "100%" is copied as it is.
            out += ' ';
        } else if (text[at] == '%' && at + 2 < text.size() && hexDigit(text[at + 1]) >= 0 &&
            hexDigit(text[at + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[at + 1]) * 16 + hexDigit(text[at + 2]));
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace

PageForm ReadPageForm(const std::string& page)
{
    PageForm form;
    size_t formAt = page.find("<FORM ");
    if (formAt == std::string::npos) return form;
    form.action = unescapeHtml(quotedAfter(page, "action", formAt));
    // The fields follow the form's own tag.
    for (size_t at = page.find("name=\"", page.find('>', formAt)); at != std::string::npos;) {
        size_t nameEnd = 0;
        std::string name = quotedAfter(page, "name", at, &nameEnd);
        size_t valueEnd = 0;
        std::string value = quotedAfter(page, "value", nameEnd, &valueEnd);
        form.fields.emplace_back(unescapeHtml(name), unescapeHtml(value));
        // The search goes on from the value's closing quote, so text inside a value is not taken
        // for the next field.
        at = page.find("name=\"", valueEnd);
    }
    return form;
}

bool PostPageForm(const PageForm& form)
{
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return false;
    std::string body;
    for (const auto& [name, value] : form.fields) {
        if (!body.empty()) body += '&';
        for (const std::string* part : {&name, &value}) {
            // Names and values are escaped one by one, so the "=" and "&" added here remain the
            // only bare separators.
            char* escaped = curl_easy_escape(curl.get(), part->data(), static_cast<int>(part->size()));
            if (!escaped) return false;
            body += escaped;
            curl_free(escaped);
            if (part == &name) body += '=';
        }
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl.get(), CURLOPT_URL, form.action.c_str());
    // libcurl keeps the pointer and does not copy the text, so body must stay unchanged until the
    // transfer is over. The header list likewise is freed only afterwards.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardReply);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    CURLcode result = curl_easy_perform(curl.get());
    curl_slist_free_all(headers);
    // Tells whether the transfer worked, not what the server thought of it: a reply such as 404
    // still counts as true.
    return result == CURLE_OK;
}

namespace {
constexpr const char* kChromium = "/usr/bin/chromium";
}

bool ChromiumInstalled() { return std::filesystem::exists(kChromium); }

std::filesystem::path WriteChromiumLauncher(const std::filesystem::path& folder, const std::filesystem::path& done)
{
    namespace fs = std::filesystem;
    const fs::path launcher = folder / "chromium-launcher";
    const fs::path profile = folder / "chromium-profile";
    fs::create_directories(profile);
    // The flags keep a headless run off the network beyond the page's own
    // address; --dump-dom ends the run once the page (and the page its form
    // leads to) has settled.
    std::ofstream script(launcher);
    // The touch is a command of its own, so the done file also appears when the timeout has ended
    // Chromium.
    script << "#!/bin/sh\n"
           << "timeout 60 " << kChromium
           << " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
              " --disable-background-networking --disable-component-update --disable-sync"
              " --user-data-dir='"
           << profile.string() << "' --virtual-time-budget=5000 --dump-dom \"$1\" >/dev/null 2>&1\n"
           << "touch '" << done.string() << "'\n";
    // Closed before it is handed out, so the whole text is on file and Linux does not refuse to
    // run it as a file still open for writing.
    script.close();
    fs::permissions(launcher, fs::perms::owner_all);
    return launcher;
}

std::vector<std::pair<std::string, std::string>> DecodeFormBody(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // The <= lets a body that ends in "&" yield a last empty field: "a=1&" gives two fields, "a=1"
    // gives one. An empty body gives none.
    for (size_t at = 0; at <= body.size() && !body.empty();) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(at, end - at);
        // Only the first "=" divides, so "a=b=c" is the field a with "b=c". Decoding comes after
        // the split, which keeps an escaped "&" or "=" inside its field.
        size_t equals = pair.find('=');
        fields.emplace_back(urlDecode(pair.substr(0, equals)),
            equals == std::string::npos ? std::string() : urlDecode(pair.substr(equals + 1)));
        at = end + 1;
    }
    return fields;
}

}  // namespace kv::test
