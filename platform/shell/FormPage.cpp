/*
 * Builds a small HTML page that carries name and value pairs as hidden inputs, and saves it as a
 * temporary file for a browser. Callers add fields in the order they should appear, singly or from
 * text that SplitFormPairs cuts up and AddPair takes apart. Fields are held unescaped; Text
 * escapes them while it renders. Write renders afresh on each call, so a page can be extended and
 * written again under a new name.
 */
#include "platform/shell/FormPage.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/host/HostConfig.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace kv::platform {

namespace {

constexpr int kNameAttempts = 256;

void line(std::string& out, const std::string& text)
{
    out += text;
    out += "\r\n";
}

}  // namespace

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            // A numeric reference, because HTML 4 defines no named one for the apostrophe.
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> SplitFormPairs(const std::string& pairs, size_t maxPairs, size_t maxChars)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test with <= lets an empty last piece through: "a=1;" gives "a=1" and "", and an empty
    // text gives one empty piece. Empty pieces count towards maxPairs.
    while (out.size() < maxPairs && start <= pairs.size()) {
        size_t end = pairs.find(';', start);
        if (end == std::string::npos) end = pairs.size();
        out.push_back(pairs.substr(start, std::min(end - start, maxChars)));
        if (end == pairs.size()) break;
        start = end + 1;
    }
    return out;
}

FormPage::FormPage(std::string formName, std::string action, FormStyle style)
    : m_formName(std::move(formName)), m_action(std::move(action)), m_style(style)
{ }

void FormPage::AddField(std::string name, std::string value)
{
    m_fields.push_back({std::move(name), std::move(value), false});
}

void FormPage::AddPair(const std::string& pair)
{
    size_t equals = pair.find('=');
    if (equals == std::string::npos) {
        AddField(pair, "");
        return;
    }
    // For "n=v=x", equals is 1 and end is 3, so the value has 3 - 1 - 1 = 1 character, "v", and
    // the rest is dropped.
    size_t end = pair.find('=', equals + 1);
    AddField(pair.substr(0, equals), pair.substr(equals + 1, end == std::string::npos ? end : end - equals - 1));
}

void FormPage::AddSplitField(std::string name, std::string value)
{
    m_fields.push_back({std::move(name), std::move(value), true});
}

std::string FormPage::Text() const
{
    std::string out;
    line(out, "<HTML>");
    line(out, "<HEAD>");
    line(out, "<SCRIPT LANGUAGE=\"JavaScript\"> <!--");
    line(out, "// -->");
    line(out, "</SCRIPT>");
    line(out, "</HEAD>");
    // The same form name goes into the OnLoad script and the form's name attribute; the two must
    // match for the submit to find the form.
    std::string form = HtmlEscape(m_formName);
    line(out, "<BODY OnLoad=\"document." + form + ".submit()\" >");
    line(out, "<FORM name=\"" + form + "\" action=\"" + HtmlEscape(m_action) + "\" method=\"post\">");
    std::string tag = m_style == eFormStyle_Report ? "<input name=\"" : "<INPUT name=\"";
    std::string beforeType = m_style == eFormStyle_DriverUpdate ? "\"  type=\"hidden\"" : "\" type=\"hidden\"";
    for (const Field& field : m_fields) {
        std::string head = tag + HtmlEscape(field.name) + beforeType;
        if (field.split) {
            line(out, head);
            line(out, " value=\"" + HtmlEscape(field.value) + "\">");
        } else {
            line(out, head + " value=\"" + HtmlEscape(field.value) + "\">");
        }
    }
    line(out, "</FORM>");
    line(out, "</BODY>");
    line(out, "</HTML>");
    return out;
}

bool FormPage::Write(std::string* path) const
{
    std::filesystem::path folder = HostConfig::tempDirectory();
    std::random_device random;
    const unsigned first = random() % 0xFFFF;
    auto file = createExclusiveFile(
        [&](int attempt) -> std::optional<std::filesystem::path> {
            char name[16];
            // The remainder plus 1 stays within 1 to 0xFFFF, so the name has at most 3 + 4 + 4
            // characters and fits the buffer with its terminator.
            std::snprintf(name, sizeof name, "KVW%X.htm", (first + static_cast<unsigned>(attempt)) % 0xFFFF + 1);
            return folder / name;
        },
        kNameAttempts);
    if (!file) return false;
    std::string text = Text();
    size_t done = 0;
    // A write may take only part of the text or be interrupted by a signal, so the loop goes on
    // from done until the whole text is out.
    while (done < text.size()) {
        ssize_t wrote = ::write(file->fd(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // Taking an error code keeps a failed removal from throwing, so the caller still gets
            // false.
            std::error_code ignored;
            std::filesystem::remove(file->path(), ignored);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    if (path) *path = file->path().string();
    return true;
}

}  // namespace kv::platform
