/*
 * Supplies the PostScript encoding vectors that map character codes to glyph names for printer
 * fonts. A caller first gets a vector number from vectorFor and then passes it to definition,
 * which returns the PostScript text that stores the vector in the mappings object under that
 * number. The same number is also usable as part of a font name, so both steps must agree on it.
 * The functions keep no state, and remembering which vectors were already sent is left to the
 * caller. The table holds the rows in the order of the numbers that vectorFor returns.
 */
#include "engine/pdl/postscript/PSEncodings.h"

namespace PSEncodings {

namespace {

// Sixteen glyph names a line, codes 0 to 255.
constexpr const char* kVectors[kVectorCount - 1] = {
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quotesingle/parenleft/parenright/asterisk/plus/comma/"
    "hyphen/period/slash\r\n"
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question\r\n"
    "/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O\r\n"
    "/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright/asciicircum/underscore\r\n"
    "/grave/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o\r\n"
    "/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde/.notdef\r\n"
    "/Euro/.notdef/quotesinglbase/florin/quotedblbase/ellipsis/dagger/daggerdbl/circumflex/perthousand/Scaron/"
    "guilsinglleft/OE/.notdef/Zcaron/.notdef\r\n"
    "/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash/tilde/trademark/scaron/"
    "guilsinglright/oe/.notdef/zcaron/Ydieresis\r\n"
    "/space/exclamdown/cent/sterling/currency/yen/brokenbar/section/dieresis/copyright/ordfeminine/guillemotleft/"
    "logicalnot/hyphen/registered/macron\r\n"
    "/degree/plusminus/twosuperior/threesuperior/acute/mu/paragraph/periodcentered/cedilla/onesuperior/ordmasculine/"
    "guillemotright/onequarter/onehalf/threequarters/questiondown\r\n"
    "/Agrave/Aacute/Acircumflex/Atilde/Adieresis/Aring/AE/Ccedilla/Egrave/Eacute/Ecircumflex/Edieresis/Igrave/Iacute/"
    "Icircumflex/Idieresis\r\n"
    "/Eth/Ntilde/Ograve/Oacute/Ocircumflex/Otilde/Odieresis/multiply/Oslash/Ugrave/Uacute/Ucircumflex/Udieresis/Yacute/"
    "Thorn/germandbls\r\n"
    "/agrave/aacute/acircumflex/atilde/adieresis/aring/ae/ccedilla/egrave/eacute/ecircumflex/edieresis/igrave/iacute/"
    "icircumflex/idieresis\r\n"
    "/eth/ntilde/ograve/oacute/ocircumflex/otilde/odieresis/divide/oslash/ugrave/uacute/ucircumflex/udieresis/yacute/"
    "thorn/ydieresis\r\n",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quotesingle/parenleft/parenright/asterisk/plus/comma/"
    "hyphen/period/slash\r\n"
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question\r\n"
    "/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O\r\n"
    "/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright/asciicircum/underscore\r\n"
    "/grave/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o\r\n"
    "/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde/.notdef\r\n"
    "/Euro/.notdef/quotesinglbase/.notdef/quotedblbase/ellipsis/dagger/daggerdbl/.notdef/perthousand/Scaron/"
    "guilsinglleft/Sacute/Tcaron/Zcaron/Zacute\r\n"
    "/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash/.notdef/trademark/scaron/"
    "guilsinglright/sacute/tcaron/zcaron/zacute\r\n"
    "/space/caron/breve/Lslash/currency/Aogonek/brokenbar/section/dieresis/copyright/Scedilla/guillemotleft/logicalnot/"
    "hyphen/registered/Zdotaccent\r\n"
    "/degree/plusminus/ogonek/lslash/acute/mu/paragraph/periodcentered/cedilla/aogonek/scedilla/guillemotright/Lcaron/"
    "hungarumlaut/lcaron/zdotaccent\r\n"
    "/Racute/Aacute/Acircumflex/Abreve/Adieresis/Lacute/Cacute/Ccedilla/Ccaron/Eacute/Eogonek/Edieresis/Ecaron/Iacute/"
    "Icircumflex/Dcaron\r\n"
    "/Dcroat/Nacute/Ncaron/Oacute/Ocircumflex/Ohungarumlaut/Odieresis/multiply/Rcaron/Uring/Uacute/Uhungarumlaut/"
    "Udieresis/Yacute/Tcedilla/germandbls\r\n"
    "/racute/aacute/acircumflex/abreve/adieresis/lacute/cacute/ccedilla/ccaron/eacute/eogonek/edieresis/ecaron/iacute/"
    "icircumflex/dcaron\r\n"
    "/dcroat/nacute/ncaron/oacute/ocircumflex/ohungarumlaut/odieresis/divide/rcaron/uring/uacute/uhungarumlaut/"
    "udieresis/yacute/tcedilla/dotaccent\r\n",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quotesingle/parenleft/parenright/asterisk/plus/comma/"
    "hyphen/period/slash\r\n"
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question\r\n"
    "/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O\r\n"
    "/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright/asciicircum/underscore\r\n"
    "/grave/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o\r\n"
    "/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde/.notdef\r\n"
    "/Euro/.notdef/quotesinglbase/florin/quotedblbase/ellipsis/dagger/daggerdbl/circumflex/perthousand/Scaron/"
    "guilsinglleft/OE/.notdef/.notdef/.notdef\r\n"
    "/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash/tilde/trademark/scaron/"
    "guilsinglright/oe/.notdef/.notdef/Ydieresis\r\n"
    "/space/exclamdown/cent/sterling/currency/yen/brokenbar/section/dieresis/copyright/ordfeminine/guillemotleft/"
    "logicalnot/softhyphen/registered/overscore\r\n"
    "/degree/plusminus/twosuperior/threesuperior/acute/mu/paragraph/periodcentered/cedilla/onesuperior/ordmasculine/"
    "guillemotright/onequarter/onehalf/threequarters/questiondown\r\n"
    "/Agrave/Aacute/Acircumflex/Atilde/Adieresis/Aring/AE/Ccedilla/Egrave/Eacute/Ecircumflex/Edieresis/Igrave/Iacute/"
    "Icircumflex/Idieresis\r\n"
    "/Gbreve/Ntilde/Ograve/Oacute/Ocircumflex/Otilde/Odieresis/multiply/Oslash/Ugrave/Uacute/Ucircumflex/Udieresis/"
    "Idotaccent/Scedilla/germandbls\r\n"
    "/agrave/aacute/acircumflex/atilde/adieresis/aring/ae/ccedilla/egrave/eacute/ecircumflex/edieresis/igrave/iacute/"
    "icircumflex/idieresis\r\n"
    "/gbreve/ntilde/ograve/oacute/ocircumflex/otilde/odieresis/divide/oslash/ugrave/uacute/ucircumflex/udieresis/"
    "dotlessi/scedilla/ydieresis\r\n",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quotesingle/parenleft/parenright/asterisk/plus/comma/"
    "hyphen/period/slash\r\n"
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question\r\n"
    "/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O\r\n"
    "/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright/asciicircum/underscore\r\n"
    "/grave/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o\r\n"
    "/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde/.notdef\r\n"
    "/Euro/.notdef/quotesinglbase/.notdef/quotedblbase/ellipsis/dagger/daggerdbl/.notdef/perthousand/.notdef/"
    "guilsinglleft/.notdef/dieresis/caron/cedilla\r\n"
    "/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash/.notdef/trademark/.notdef/"
    "guilsinglright/.notdef/macron/ogonek/.notdef\r\n"
    "/space/.notdef/cent/sterling/currency/.notdef/brokenbar/section/Oslash/copyright/Rcommaaccent/guillemotleft/"
    "logicalnot/hyphen/registered/AE\r\n"
    "/degree/plusminus/twosuperior/threesuperior/acute/mu/paragraph/periodcentered/oslash/onesuperior/rcommaaccent/"
    "guillemotright/onequarter/onehalf/threequarters/ae\r\n"
    "/Aogonek/Iogonek/Amacron/Cacute/Adieresis/Aring/Eogonek/Emacron/Ccaron/Eacute/Zacute/Edotaccent/Gcommaaccent/"
    "Kcommaaccent/Imacron/Lcommaaccent\r\n"
    "/Scaron/Nacute/Ncommaaccent/Oacute/Omacron/Otilde/Odieresis/multiply/Uogonek/Lslash/Sacute/Umacron/Udieresis/"
    "Zdotaccent/Zcaron/germandbls\r\n"
    "/aogonek/iogonek/amacron/cacute/adieresis/aring/eogonek/emacron/ccaron/eacute/zacute/edotaccent/gcommaaccent/"
    "kcommaaccent/imacron/lcommaaccent\r\n"
    "/scaron/nacute/ncommaaccent/oacute/omacron/otilde/odieresis/divide/uogonek/lslash/sacute/umacron/udieresis/"
    "zdotaccent/zcaron/dotaccent\r\n",
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/space/exclam/universal/numbersign/existential/percent/ampersand/suchthat/parenleft/parenright/asteriskmath/plus/"
    "comma/minus/period/slash\r\n"
    "/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question\r\n"
    "/congruent/Alpha/Beta/Chi/Delta/Epsilon/Phi/Gamma/Eta/Iota/theta1/Kappa/Lambda/Mu/Nu/Omicron\r\n"
    "/Pi/Theta/Rho/Sigma/Tau/Upsilon/sigma1/Omega/Xi/Psi/Zeta/bracketleft/therefore/bracketright/perpendicular/"
    "underscore\r\n"
    "/radicalex/alpha/beta/chi/delta/epsilon/phi/gamma/eta/iota/phi1/kappa/lambda/mu/nu/omicron\r\n"
    "/pi/theta/rho/sigma/tau/upsilon/omega1/omega/xi/psi/zeta/braceleft/bar/braceright/similar/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/"
    ".notdef/.notdef\r\n"
    "/Euro/Upsilon1/minute/lessequal/fraction/infinity/florin/club/diamond/heart/spade/arrowboth/arrowleft/arrowup/"
    "arrowright/arrowdown\r\n"
    "/degree/plusminus/second/greaterequal/multiply/proportional/partialdiff/bullet/divide/notequal/equivalence/"
    "approxequal/ellipsis/arrowvertex/arrowhorizex/carriagereturn\r\n"
    "/aleph/Ifraktur/Rfraktur/weierstrass/circlemultiply/circleplus/emptyset/intersection/union/propersuperset/"
    "reflexsuperset/notsubset/propersubset/reflexsubset/element/notelement\r\n"
    "/angle/gradient/registerserif/copyrightserif/trademarkserif/product/radical/dotmath/logicalnot/logicaland/"
    "logicalor/arrowdblboth/arrowdblleft/arrowdblup/arrowdblright/arrowdbldown\r\n"
    "/lozenge/angleleft/registersans/copyrightsans/trademarksans/summation/parenlefttp/parenleftex/parenleftbt/"
    "bracketlefttp/bracketleftex/bracketleftbt/bracelefttp/braceleftmid/braceleftbt/braceex\r\n"
    "/.notdef/angleright/integral/integraltp/integralex/integralbt/parenrighttp/parenrightex/parenrightbt/"
    "bracketrighttp/bracketrightex/bracketrightbt/bracerighttp/bracerightmid/bracerightbt/.notdef\r\n",
};

}  // namespace

// Picks the vector for a character set. The character set is checked first and the PCL symbol set
// only after that, so sets 53 to 55 give 5 whatever symbol set comes with them. The results are
// positions in kVectors as well as the numbers written into the PostScript, so reordering the
// table means changing the cases here too. For example, symbol set 293 with character set 10 gives
// 1, the row with names such as /Aogonek and /Lslash.
int32_t vectorFor(int32_t symbolSet, int32_t characterSet)
{
    // These sets must be caught before the switch. With a symbol set of 0 they would otherwise
    // fall to the default and get vector 0, whose upper half holds accented Latin letters.
    if (characterSet >= 53 && characterSet <= 55) return 5;
    switch (symbolSet) {
    // Row 2 differs from row 0 in a few places only: it has /Gbreve, /Idotaccent and /Scedilla at
    // codes 208, 221 and 222, where row 0 has /Eth, /Yacute and /Thorn.
    case 180:
        return 2;
    case 293:
        return 1;
    // Row 3 has its own upper half, with letters such as /Amacron at 194 and /Gcommaaccent at 204.
    case 620:
        return 3;
    // Row 4 holds Greek letters and mathematical signs. It differs from the others below 128 too:
    // code 65 is /Alpha instead of /A, so ordinary Latin text shown with it would come out as
    // Greek.
    case 621:
        return 4;
    // Any symbol set without a case of its own, including 0, gets row 0. The function therefore
    // has no failure result, and a set that should have another vector needs a case here.
    default:
        return 0;
    }
}

// Builds the statement that defines one vector. Vector 1 gives "mappings 1 [", a line break, the
// sixteen lines of names of row 1, and "] put" with a line break. When the printer runs it, the
// brackets collect the names into an array and put stores that array at index 1 of mappings, so
// mappings must already exist there.
std::string definition(int32_t vector)
{
    // A number out of range gives an empty string, which a caller can write without any effect on
    // the output. The check also protects the table access below.
    if (vector < 0 || vector >= kVectorCount) return {};
    // The number is written without padding here, as PostScript reads it as an integer.
    std::string text = "mappings " + std::to_string(vector) + " [";
    // kVectors has one row fewer than there are vectors, so the last number has no names and is
    // defined as an empty array; reading a row for it would go past the table. In the other rows
    // the position of a name is its code: the ninth line starts at 8 * 16 = 128, which is /Euro in
    // row 0. Leaving a name out would shift all later codes by one, so unused codes are filled
    // with /.notdef.
    if (vector < kVectorCount - 1) text += "\r\n" + std::string(kVectors[vector]);
    // The line break ends the statement, so that whatever is written next does not run into the
    // put operator.
    text += "] put\r\n";
    return text;
}

}  // namespace PSEncodings
