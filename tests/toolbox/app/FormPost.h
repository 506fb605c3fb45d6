#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// The form of a self-submitting page as a browser reads it: the action
// address and the hidden fields in page order, with the character
// references turned back into the text they stand for.
struct PageForm {
    std::string action;
    std::vector<std::pair<std::string, std::string>> fields;
};
PageForm ReadPageForm(const std::string& page);

// Posts the form as a browser submits it: application/x-www-form-urlencoded,
// fields in page order, through libcurl. False when the post failed.
bool PostPageForm(const PageForm& form);

// Debian's Chromium, when it is installed.
bool ChromiumInstalled();

// Writes an executable launcher into the folder that opens the address it is
// given in headless Chromium (a profile of its own in the folder), lets the
// page run until it settles, and then creates `done`. Chromium is ended
// after a minute whatever the page does.
std::filesystem::path WriteChromiumLauncher(const std::filesystem::path& folder, const std::filesystem::path& done);

// The fields of an application/x-www-form-urlencoded body, in its order.
std::vector<std::pair<std::string, std::string>> DecodeFormBody(const std::string& body);

}  // namespace kv::test
