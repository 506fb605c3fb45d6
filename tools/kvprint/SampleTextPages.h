#pragma once
#include "tools/kvprint/PageCommands.h"

#include <string_view>
#include <vector>

namespace kvprint {

class TextSetter;

// A text page of the sample: type sizes from 6 to 36 points, the DejaVu
// families in their regular, bold and italic styles, a style the printer
// makes from the regular face, runs of several styles and colours on one
// line with an underline, and a paragraph wrapped to a column.
class SampleTypePage final : public PageCommands {
public:
    explicit SampleTypePage(TextSetter& setter);
};

// A text page of characters outside the Western code page: Greek, Cyrillic,
// accented Latin of several languages and Vietnamese, then the symbol,
// arrow and shape characters of DejaVu Sans, which stands in for a symbol
// font.
class SampleScriptsPage final : public PageCommands {
public:
    explicit SampleScriptsPage(TextSetter& setter);

    // The lines the page prints, for checking that the fonts have them.
    static const std::vector<std::u16string_view>& scriptLines();
    static const std::vector<std::u16string_view>& symbolLines();
};

}  // namespace kvprint
