#pragma once
#include <string_view>

// The procedure sets of downloaded fonts, each written once per job before
// its first font, with CR LF line ends. Their procedures are defined into
// the dictionary on top of the dictionary stack (the main procset's, during
// a page). Every font is defined twice: under its resource name
// ("DDL" and two three-digit numbers) and under the name text selects it by
// ("F" font number, page).
namespace PSFontProcsets {

// Type 1 fonts: "units page font DefineNewType1Font" begins a font whose
// glyph names are /G00 to /GFF and runs the eexec section that follows;
// "/F... /DDL... t1mF" defines the user name.
std::string_view type1();
// Type 3 fonts of bitmap glyphs: "font page width size DefineNewFont" makes
// an empty font; "[font code advance 0 left -top width height page] AddImg"
// reads the glyph's hexadecimal rows and adds it as an image mask (AddImgStd
// names it by the Windows Latin 1 names instead of /G00 to /GFF).
std::string_view type3();
// Type 42 fonts: initFont, the CharStrings helpers t42CSB, t42BBC and
// t42EBC, Type42Encoding (/G0 to /G255), Type42DictBegin and t42mF.
std::string_view type42();

}  // namespace PSFontProcsets
