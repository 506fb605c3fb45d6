/*
 * Holds the PostScript prolog text for downloaded Type 1, Type 3 and Type 42 fonts and hands it
 * out ready to go into a job. The text is compiled in with bare LF line ends. On the first request
 * for a font type, its text is converted once to CR LF and kept in a function-local static, and
 * later requests get a view of that same string. The three sets share no state here, but each
 * defines its own insertnum, so one set can be sent without the others.
 */
#include "engine/pdl/postscript/PSFontProcsets.h"

#include <string>

namespace {

// Kept with LF line ends and sent with CR LF, as every other line of a job.
std::string fontProcsetWithCrLf(std::string_view text)
{
    std::string out;
    // The extra sixteenth is only a guess at the number of line ends, one in sixteen bytes; with
    // shorter lines the string simply grows.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // The CR goes in ahead of the LF, so the source text must hold bare LF only: a line
        // already ending in CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Glyph names /G00 to /GFF; the eexec section after DefineNewType1Font
// finishes the font and defines it under its FontName.
constexpr std::string_view kType1 = R"PS(/fM [1 0 0 -1 0 0] def
/T1Hex (0123456789ABCDEF) def
/insertnum {/INN exch def /INI exch def /INS exch def
  INI 2 add -1 INI {INS exch INN 10 mod 48 add put /INN INN 10 idiv def} for} bind def
/T1InitFont {/T1Pg exch def /T1Fn exch def (DDL000000) dup length string copy
  dup 3 T1Fn insertnum dup 6 T1Pg insertnum cvn} bind def
/GBufHex {/GBH exch def (G00) dup length string copy
  dup 1 T1Hex GBH -4 bitshift get put dup 2 T1Hex GBH 15 and get put cvn} bind def
/GBufGlyph {GBufHex} bind def
/GInitEncoding {/GIE 256 array def 0 1 255 {dup GBufHex GIE 3 1 roll put} for GIE} bind def
/t1mF {findfont definefont pop} bind def
/DefineNewType1Font {/T1Fn exch def /T1Pg exch def /T1Un exch def
  12 dict begin
  /FontName T1Fn T1Pg T1InitFont def
  /FontType 1 def /PaintType 0 def
  /FontMatrix [1 T1Un div 0 0 1 T1Un div 0 0] def
  /Encoding GInitEncoding def
  /FontBBox [0 0 0 0] def
  /FontInfo 1 dict def
  currentdict end
  currentfile eexec} bind def
)PS";

// Glyph procedures take the advance, the box and the image mask of one
// bitmap in a y-down glyph space of device dots.
constexpr std::string_view kType3 = R"PS(/T3FastDL 0 def
/T3Hex (0123456789ABCDEF) def
/insertnum {/INN exch def /INI exch def /INS exch def
  INI 2 add -1 INI {INS exch INN 10 mod 48 add put /INN INN 10 idiv def} for} bind def
/T3initFont {/T3Pg exch def /T3Fn exch def (DDL000000) dup length string copy
  dup 3 T3Fn insertnum dup 6 T3Pg insertnum cvn} bind def
/StdWinLatin1Encoding [
/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef
/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef/.notdef
/space/exclam/quotedbl/numbersign/dollar/percent/ampersand/quotesingle/parenleft/parenright/asterisk/plus/comma/hyphen/period/slash
/zero/one/two/three/four/five/six/seven/eight/nine/colon/semicolon/less/equal/greater/question
/at/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O
/P/Q/R/S/T/U/V/W/X/Y/Z/bracketleft/backslash/bracketright/asciicircum/underscore
/grave/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o
/p/q/r/s/t/u/v/w/x/y/z/braceleft/bar/braceright/asciitilde/.notdef
/Euro/.notdef/quotesinglbase/florin/quotedblbase/ellipsis/dagger/daggerdbl/circumflex/perthousand/Scaron/guilsinglleft/OE/.notdef/Zcaron/.notdef
/.notdef/quoteleft/quoteright/quotedblleft/quotedblright/bullet/endash/emdash/tilde/trademark/scaron/guilsinglright/oe/.notdef/zcaron/Ydieresis
/space/exclamdown/cent/sterling/currency/yen/brokenbar/section/dieresis/copyright/ordfeminine/guillemotleft/logicalnot/hyphen/registered/macron
/degree/plusminus/twosuperior/threesuperior/acute/mu/paragraph/periodcentered/cedilla/onesuperior/ordmasculine/guillemotright/onequarter/onehalf/threequarters/questiondown
/Agrave/Aacute/Acircumflex/Atilde/Adieresis/Aring/AE/Ccedilla/Egrave/Eacute/Ecircumflex/Edieresis/Igrave/Iacute/Icircumflex/Idieresis
/Eth/Ntilde/Ograve/Oacute/Ocircumflex/Otilde/Odieresis/multiply/Oslash/Ugrave/Uacute/Ucircumflex/Udieresis/Yacute/Thorn/germandbls
/agrave/aacute/acircumflex/atilde/adieresis/aring/ae/ccedilla/egrave/eacute/ecircumflex/edieresis/igrave/iacute/icircumflex/idieresis
/eth/ntilde/ograve/oacute/ocircumflex/otilde/odieresis/divide/oslash/ugrave/uacute/ucircumflex/udieresis/yacute/thorn/ydieresis
] def
/t3mF {findfont definefont pop} bind def
/PSNewDict {dict} bind def
/T3DdlCh {/T3GC exch def (G00) dup length string copy
  dup 1 T3Hex T3GC -4 bitshift get put dup 2 T3Hex T3GC 15 and get put cvn} bind def
/T3DdlChStd {StdWinLatin1Encoding exch get} bind def
/BuildChar {exch begin Encoding exch get CharProcs exch 2 copy known not {pop /.notdef} if get exec end} bind def
/DefineNewFont {/T3Sz exch def /T3Wd exch def /T3Pg exch def /T3Fn exch def
  12 PSNewDict begin
  /FontType 3 def
  /FontMatrix [1 T3Wd div 0 0 -1 T3Sz div 0 0] def
  /FontBBox [0 0 0 0] def
  /Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for
  /CharProcs 257 dict def CharProcs /.notdef {0 0 0 0 0 0 setcachedevice} put
  /BuildChar /BuildChar load def
  /FontName T3Fn T3Pg T3initFont def
  currentdict end
  dup /FontName get exch definefont pop} bind def
/T3ReadRows {/T3Rows T3Ht T3Wi 7 add 8 idiv mul string def
  T3Rows length 0 gt {currentfile T3Rows readhexstring pop pop} if} bind def
/AddGlyph {/T3Name exch def aload pop /T3Pg exch def /T3Ht exch def /T3Wi exch def /T3Tp exch def /T3Lf exch def
  pop /T3Adv exch def /T3Code exch def /T3Fn exch def
  T3ReadRows
  T3Fn T3Pg T3initFont findfont begin
  Encoding T3Code T3Name put
  CharProcs T3Name
  [T3Adv 0 T3Lf T3Tp T3Lf T3Wi add T3Tp T3Ht add 1 add /setcachedevice cvx
   T3Wi T3Ht true [1 0 0 1 T3Lf neg T3Tp neg] [T3Rows] cvx /imagemask cvx] cvx put
  end} bind def
/AddImg {dup 1 get T3DdlCh AddGlyph} bind def
/AddImgStd {dup 1 get T3DdlChStd AddGlyph} bind def
)PS";

// Glyph names /G0 to /G255 map to glyph 0 until t42EBC puts the page's
// glyph indexes in.
constexpr std::string_view kType42 = R"PS(/fM [1 0 0 -1 0 0] def
/insertnum {/INN exch def /INI exch def /INS exch def
  INI 2 add -1 INI {INS exch INN 10 mod 48 add put /INN INN 10 idiv def} for} bind def
/initFont {/T42Pg exch def /T42Fn exch def (DDL000000) dup length string copy
  dup 3 T42Pg insertnum dup 6 T42Fn insertnum cvn /t42newfontname exch def} bind def
/t42mF {findfont definefont pop} bind def
/T42GName {/T42GC exch def T42GC 10 lt {2} {T42GC 100 lt {3} {4} ifelse} ifelse string
  dup 0 71 put dup 1 T42GC 3 string cvs putinterval cvn} bind def
/T42DCS 257 dict def T42DCS /.notdef 0 put 0 1 255 {T42GName T42DCS exch 0 put} for
/Type42Encoding {/Encoding 256 array 0 1 255 {1 index exch dup T42GName put} for def} bind def
/t42CSB {/CharStrings 266 dict def T42DCS {CharStrings 3 1 roll put} forall} bind def
/t42BBC {/T42N exch def} bind def
/t42EBC {T42N {CharStrings 3 1 roll put} repeat} bind def
/Type42DictBegin {/PaintType 0 def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 0 0] def
  /sfnts} bind def
)PS";

}  // namespace

namespace PSFontProcsets {

// In this set insertnum fills three digits from the last to the first, so 12 put at offset 3 of
// DDL000000 gives DDL012000, and page 3 at offset 6 then gives DDL012003. Digits above the
// hundreds are dropped, so 1012 would give the same name as 12. GBufHex builds a glyph name from
// the two halves of the code: 65 is 4 and 1, hence /G41.
std::string_view type1()
{
    // The static owns the converted text, so the returned view stays valid after the call. A view
    // of a local string would dangle. Initialization happens once, even if threads make the first
    // call together.
    static const std::string text = fontProcsetWithCrLf(kType1);
    return text;
}

// T3ReadRows takes whole bytes for each row: a glyph 10 wide and 5 high needs (10 + 7) / 8 = 2
// bytes a row, so 10 bytes or 20 hexadecimal digits must follow AddImg in the job. An empty glyph
// reads nothing. BuildChar falls back to /.notdef for a name that CharProcs lacks, so a code
// without a glyph draws nothing and does not stop the job.
std::string_view type3()
{
    static const std::string text = fontProcsetWithCrLf(kType3);
    return text;
}

// T42GName writes the code in decimal without padding, so its string is 2, 3 or 4 characters long:
// /G7, /G65, /G200. t42BBC stores the number of name and index pairs that t42EBC then takes off
// the stack, so the two counts must agree. Type42DictBegin ends by leaving the name /sfnts on the
// stack; the font data and a def have to follow it.
std::string_view type42()
{
    static const std::string text = fontProcsetWithCrLf(kType42);
    return text;
}

}  // namespace PSFontProcsets
