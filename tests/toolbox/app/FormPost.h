#pragma once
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

// The fields of an application/x-www-form-urlencoded body, in its order.
std::vector<std::pair<std::string, std::string>> DecodeFormBody(const std::string& body);

}  // namespace kv::test
