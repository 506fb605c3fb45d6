#pragma once
// A page that posts its form of hidden fields as soon as a browser has
// loaded it: the way the toolbox and the services library hand data to a web
// site. Every name and value is written HTML-escaped (& < > " '), so no text
// can change the page; the browser posts the original text. Lines end in
// CR LF.
#include <cstddef>
#include <string>
#include <vector>

namespace kv::platform {

enum FormStyle {
    eFormStyle_DriverUpdate,     // <INPUT name="n"  type="hidden" value="v">
    eFormStyle_InstallerUpdate,  // <INPUT name="n" type="hidden" value="v">
    eFormStyle_Report,           // <input name="n" type="hidden" value="v">
};

class FormPage {
public:
    // formName names the form the body's OnLoad submits; action is its
    // address.
    FormPage(std::string formName, std::string action, FormStyle style);

    void AddField(std::string name, std::string value);
    // "name=value": split at the first "="; the value ends at the next "="
    // and is empty without one.
    void AddPair(const std::string& pair);
    // A field whose name line and value line are written apart (a long dump).
    void AddSplitField(std::string name, std::string value);

    // The page's text, as Write puts it into the file.
    std::string Text() const;
    // Creates the page exclusively as a new "KVW<number>.htm" file in the
    // private temporary folder and writes it; false, with no file left
    // behind, when it cannot be made or written. *path gets the file's path.
    bool Write(std::string* path) const;

private:
    struct Field {
        std::string name, value;
        bool split;
    };
    std::string m_formName, m_action;
    FormStyle m_style;
    std::vector<Field> m_fields;
};

// Text with & < > " ' replaced by their character references.
std::string HtmlEscape(const std::string& text);

// Splits "a=1;b=2;..." at ";" into at most maxPairs pairs of at most
// maxChars characters: further pairs are ignored, longer ones cut.
std::vector<std::string> SplitFormPairs(const std::string& pairs, size_t maxPairs, size_t maxChars);

}  // namespace kv::platform
