/*
 * Stores three PostScript programs as raw string literals and hands each one out as a view of a
 * converted copy. The path is the same for the three: the accessor's first call runs the literal
 * through withCrLf into a function-local static string, and later calls return a view of that same
 * string. Inside the main text the short operators communicate through names in their dictionary:
 * one group stores parameters such as the brush, the box or the image size, and the painting
 * operators read them afterwards. A parameter operator therefore has to come before the drawing
 * operator that depends on it.
 */
#include "engine/pdl/postscript/PSProcsets.h"

#include <string>

namespace {

// The texts are kept with LF line ends here and sent with CR LF, as every
// other line of a job.
std::string withCrLf(std::string_view text)
{
    // The input must hold bare LF line ends. The loop does not look at the preceding character, so
    // a text that already had CR LF would come out with CR CR LF. An empty text gives an empty
    // string.
    std::string out;
    // Room for one added CR per 16 characters, so 1600 characters reserve 1700. This is only an
    // estimate to save reallocations: a text with shorter lines still converts correctly, because
    // the string grows when it needs to.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // The CR goes in ahead of its LF, so the four characters a, LF, b, LF become the six a,
        // CR, LF, b, CR, LF. The literals finish with a line break, which is how the converted
        // texts come to end with CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Coordinates are device dots with y down (the page setup's matrix). The
// state names are defined into the dictionary on top of the dictionary
// stack, so that every operator reads what the others stored whichever of
// the two procset dictionaries is on top.
//
// xlattr holds the brush slot at 10 and the pen slot at 20: the kind, the
// grey level, red, green, blue (levels divided by 255) and the pattern.
//
// Raster operation 136 (source AND destination) on an image of 8 bits a
// component: a white pixel leaves the page under it, as it does in the AND,
// so the image is masked on white (a Level 3 colour-key mask; for an indexed
// image the palette's first white entry). Darker pixels paint over what lies
// under them. A 1-bit image under one of roplist's operations paints only
// its marked pixels, likewise.
constexpr std::string_view kStandardProc = R"PS(200 dict dup begin
/bd {bind def} bind def
/xlattr 64 array def
0 1 63 {xlattr exch 0 put} for
/BRUSH_TYPE 10 def /PEN_TYPE 20 def
/TYPE_NULL 0 def /TYPE_COLOR_GRAY 1 def /TYPE_COLOR_RGB 2 def /TYPE_PATTERN 3 def
/COLOR_GRAY_O 1 def /COLOR_R_O 2 def /COLOR_G_O 3 def /COLOR_B_O 4 def /PATTERN_ID 5 def
/BRUSH_GRAY 11 def /BRUSH_R 12 def /BRUSH_G 13 def /BRUSH_B 14 def /BRUSH_PAT 15 def
/PEN_GRAY 21 def /PEN_R 22 def /PEN_G 23 def /PEN_B 24 def /PEN_PAT 25 def
/pp_save null def
/patbuf null def /pattrans null def /pattransfor null def
/roplist << 34 [1 0] 184 [0 1] 226 [1 0] >> def
/mappings 10 array def
0 1 9 {mappings exch [] put} for
/KNOWNFONTS 32 dict def
/xput {xlattr 3 1 roll put} bd
/xget {xlattr exch get} bd
/a {/ARCDIR exch def} bd
/b {/BBOXB exch def /BBOXR exch def /BBOXT exch def /BBOXL exch def} bd
/c {/NUMPTS exch def} bd
/d {/ELLIPSEDY exch def /ELLIPSEDX exch def} bd
/e {/CLIPREGION exch def} bd
/g {/DESTHEIGHT exch def /DESTWIDTH exch def} bd
/h {/COLORMAPPING exch def} bd
/i {/COLORDEPTH exch def} bd
/j {/SRCWIDTH exch def} bd
/k {/SRCHEIGHT exch def} bd
/m {/TRANSPARENTPATTERN exch def} bd
/T {/FILLMODE exch def} bd
/U {/CLIPMODE exch def} bd
/Z {/TRANSPARENCY exch def} bd
/R3 {/ROPCODE exch def} bd
/AQ {/DECODER exch def /COMPMODE exch def /BLOCKHEIGHT exch def /STARTLINE exch def} bd
/AN /AQ load def
/nexttoken {currentfile token pop} bd
/hascurrentpoint {{currentpoint pop pop} stopped not} bd
/O {newpath /MOVE 1 def} bd
/Q {MOVE 1 eq {moveto PEN_TYPE xget TYPE_NULL eq {/MOVE 0 def} if} {lineto} ifelse} bd
/M {NUMPTS 0 gt {
  hascurrentpoint not {nexttoken nexttoken moveto /NUMPTS NUMPTS 1 sub def} if
  NUMPTS {nexttoken nexttoken lineto} repeat} if} bd
/BZ {NUMPTS 3 idiv dup 0 gt {
  hascurrentpoint not {0 0 moveto} if
  {nexttoken nexttoken nexttoken nexttoken nexttoken nexttoken curveto} repeat} {pop} ifelse} bd
/N {closepath /MOVE 1 def} bd
/pattern? {TRANSPARENCY 1 eq TRANSPARENTPATTERN 1 eq and} bd
/transparentvariant {
  dup length dict begin
  {1 index /Implementation eq {pop pop} {def} ifelse} forall
  /KVTrans true def currentdict end
  gsave dup /KVCTM get setmatrix dup /KVMatrix get makepattern grestore} bd
/usepattern {
  pattern? 1 index /KVDepth get 1 eq and {
    dup pattransfor eq {pop pattrans} {dup /pattransfor exch def transparentvariant dup /pattrans exch def} ifelse
  } if setpattern} bd
/setpaint {
  dup xget
  dup TYPE_COLOR_GRAY eq {pop COLOR_GRAY_O add xget setgray true} {
  dup TYPE_COLOR_RGB eq {pop dup COLOR_R_O add xget exch dup COLOR_G_O add xget exch COLOR_B_O add xget
    3 copy 2 index eq 3 1 roll eq and {pop pop setgray} {setrgbcolor} ifelse true} {
  TYPE_PATTERN eq {PATTERN_ID add xget usepattern true} {pop false} ifelse} ifelse} ifelse} bd
/psisfill /setpaint load def
/dofill {BRUSH_TYPE setpaint pop FILLMODE 1 eq {eofill} {fill} ifelse} bd
/P {ROPCODE 170 ne {
    BRUSH_TYPE xget TYPE_NULL ne {PEN_TYPE xget TYPE_NULL ne {gsave dofill grestore} {dofill} ifelse} if
    PEN_TYPE xget TYPE_NULL ne {PEN_TYPE setpaint pop stroke} if
  } if newpath /MOVE 1 def} bd
/rectpath {moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath} bd
/B {rectpath P} bd
/BP /rectpath load def
/angleof {2 copy 0 eq exch 0 eq and {pop pop 0} {atan} ifelse} bd
/boxellipse {
  /RX BBOXR BBOXL sub abs 2 div def /RY BBOXB BBOXT sub abs 2 div def
  /CX BBOXL BBOXR add 2 div def /CY BBOXT BBOXB add 2 div def} bd
/ellipsearc {
  /A2 exch def /A1 exch def
  RX 0 gt RY 0 gt and {
    matrix currentmatrix CX CY translate RX RY scale
    0 0 1 A1 A2 ARCDIR 0 eq {arc} {arcn} ifelse setmatrix} if} bd
/arcangles {
  /EY exch def /EX exch def /SY exch def /SX exch def boxellipse
  SY CY sub RX mul SX CX sub RY mul angleof EY CY sub RX mul EX CX sub RY mul angleof} bd
/A {arcangles ellipsearc} bd
/C {A closepath} bd
/AA {arcangles CX CY moveto ellipsearc closepath} bd
/D {/ARCDIR 1 def boxellipse BBOXR CY moveto 0 -360 ellipsearc closepath} bd
/quarterarc {
  /QA2 exch def /QA1 exch def matrix currentmatrix 3 1 roll translate RX RY scale
  0 0 1 QA1 QA2 arc setmatrix} bd
/AB {
  /RX ELLIPSEDX 2 div abs BBOXR BBOXL sub abs 2 div 2 copy gt {exch} if pop def
  /RY ELLIPSEDY 2 div abs BBOXB BBOXT sub abs 2 div 2 copy gt {exch} if pop def
  RX 0 gt RY 0 gt and {
    BBOXL BBOXT RY add moveto
    BBOXL RX add BBOXT RY add 180 270 quarterarc
    BBOXR RX sub BBOXT RY add 270 360 quarterarc
    BBOXR RX sub BBOXB RY sub 0 90 quarterarc
    BBOXL RX add BBOXB RY sub 90 180 quarterarc
  } {BBOXL BBOXT moveto BBOXR BBOXT lineto BBOXR BBOXB lineto BBOXL BBOXB lineto} ifelse
  closepath} bd
/S {nexttoken nexttoken /SY exch def /SX exch def newpath
  nexttoken {nexttoken SX add /SX exch def nexttoken /SL exch def
    SL 1 SX SY rectpath P /SX SX SL add def} repeat} bd
/CB {initclip newpath rectpath clip newpath /MOVE 1 def} bd
/AG {initclip CLIPMODE 0 eq {eoclip} {clip} ifelse newpath /MOVE 1 def} bd
/Y {initclip} bd
/E {BRUSH_TYPE TYPE_NULL xput} bd
/F {255 div BRUSH_GRAY exch xput BRUSH_TYPE TYPE_COLOR_GRAY xput} bd
/G {BRUSH_PAT exch xput BRUSH_TYPE TYPE_PATTERN xput} bd
/H {255 div BRUSH_B exch xput 255 div BRUSH_G exch xput 255 div BRUSH_R exch xput
  BRUSH_TYPE TYPE_COLOR_RGB xput} bd
/I {PEN_TYPE TYPE_NULL xput} bd
/J {255 div PEN_GRAY exch xput PEN_TYPE TYPE_COLOR_GRAY xput} bd
/K {pop PEN_PAT exch xput PEN_TYPE TYPE_PATTERN xput} bd
/L {255 div PEN_B exch xput 255 div PEN_G exch xput 255 div PEN_R exch xput PEN_TYPE TYPE_COLOR_RGB xput} bd
/V {setlinewidth} bd
/W {0 setdash} bd
/AH {setlinecap} bd
/AI {setlinejoin} bd
/AJ {setmiterlimit} bd
/AC {scale} bd
/AD {rotate} bd
/AE {translate} bd
/AF {initmatrix} bd
/AS {showpage} bd
/AK {0 eq {/IMGSPACE [/DeviceGray] def /DECODE [0 1] def /NCOMP 1 def}
  {/IMGSPACE [/DeviceRGB] def /DECODE [0 1 0 1 0 1] def /NCOMP 3 def} ifelse} bd
/AL {/PALETTE exch def pop
  0 eq {/DeviceGray PALETTE length 1 sub} {/DeviceRGB PALETTE length 3 idiv 1 sub} ifelse
  /HIVAL exch def /IDXBASE exch def
  /IMGSPACE [/Indexed IDXBASE HIVAL PALETTE] def /DECODE [0 HIVAL] def /NCOMP 1 def} bd
/datasource {/F1 null def /F2 null def currentfile
  DECODER 1 eq {/ASCIIHexDecode filter dup /F1 exch def} if
  DECODER 2 eq {/ASCII85Decode filter dup /F1 exch def} if
  COMPMODE 1 eq {/RunLengthDecode filter dup /F2 exch def} if
  COMPMODE 2 eq {/DCTDecode filter dup /F2 exch def} if} bd
/closefilters {F2 null ne {F2 flushfile} if F1 null ne {F1 flushfile} if} bd
/whitekey {
  IMGSPACE 0 get /Indexed eq {
    null IMGSPACE 1 get /DeviceGray eq {1} {3} ifelse /WN exch def
    0 1 HIVAL {/WK exch def
      true 0 1 WN 1 sub {PALETTE exch WK WN mul add get 255 eq and} for
      {pop [WK] exit} if} for}
  {[NCOMP {255} repeat]} ifelse} bd
/andmask {ROPCODE 136 eq COLORDEPTH 8 eq and /languagelevel where {pop languagelevel 3 ge} {false} ifelse and {
    whitekey dup null eq {pop} {1 index exch /MaskColor exch put dup /ImageType 4 put} ifelse} if} bd
/imagereader {pop gsave datasource /SRC exch def
  currentpoint translate SRCWIDTH SRCHEIGHT scale
  DESTWIDTH SRCWIDTH div DESTHEIGHT SRCHEIGHT div scale
  COLORDEPTH 1 eq roplist ROPCODE known and {
    BRUSH_TYPE setpaint not {nulldevice} if
    << /ImageType 1 /Width SRCWIDTH /Height BLOCKHEIGHT /ImageMatrix [SRCWIDTH 0 0 SRCHEIGHT 0 STARTLINE neg]
       /BitsPerComponent 1 /Decode roplist ROPCODE get /DataSource SRC >> imagemask
  } {
    IMGSPACE setcolorspace
    << /ImageType 1 /Width SRCWIDTH /Height BLOCKHEIGHT /ImageMatrix [SRCWIDTH 0 0 SRCHEIGHT 0 STARTLINE neg]
       /BitsPerComponent COLORDEPTH /Decode DECODE /DataSource SRC >> andmask image
  } ifelse
  closefilters grestore} bd
/patpaint {begin
  KVCounter 0 0 put
  KVW KVH scale KVSpace setcolorspace
  KVDepth 1 eq {
    KVTrans not {1 setcolor 0 0 1 1 rectfill} if
    0 setcolor
    << /ImageType 1 /Width KVW /Height KVH /ImageMatrix [KVW 0 0 KVH 0 0] /BitsPerComponent 1 /Decode [0 1]
       /DataSource {KVCounter 0 get dup KVBlocks length lt
         {KVBlocks exch get KVCounter 0 2 copy get 1 add put} {pop ()} ifelse} >> imagemask
  } {
    << /ImageType 1 /Width KVW /Height KVH /ImageMatrix [KVW 0 0 KVH 0 0] /BitsPerComponent KVDepth
       /Decode KVDecode
       /DataSource {KVCounter 0 get dup KVBlocks length lt
         {KVBlocks exch get KVCounter 0 2 copy get 1 add put} {pop ()} ifelse} >> image
  } ifelse
  end} bd
/makepat {
  << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 SRCWIDTH SRCHEIGHT] /XStep SRCWIDTH /YStep SRCHEIGHT
     /KVW SRCWIDTH /KVH SRCHEIGHT /KVDepth COLORDEPTH /KVSpace IMGSPACE /KVDecode DECODE /KVBlocks PATBLOCKS
     /KVCounter [0] /KVTrans false /KVCTM matrix currentmatrix
     /KVMatrix [DESTWIDTH SRCWIDTH div 0 0 DESTHEIGHT SRCHEIGHT div 0 0] /PaintProc /patpaint load >>
  dup /KVMatrix get makepattern
  dup /patbuf exch def /pattrans null def /pattransfor null def} bd
/patternreader {string datasource exch readstring pop closefilters
  /PATNEW exch def /PATBLOCKS [PATBLOCKS aload pop PATNEW] def
  STARTLINE BLOCKHEIGHT add SRCHEIGHT ge {makepat} if} bd
/AP {/ImageVMSave save def /READER /imagereader load def} bd
/AR {ImageVMSave restore} bd
/AM {/READER /patternreader load def /PATBLOCKS [] def} bd
/AO {} bd
/l {READER} bd
/boldshow {/SHOWPROC exch def /BOLD exch def
  currentpoint /TY exch def /TX exch def SHOWPROC
  0 1 BOLD {/OFS exch def
    TX OFS add TY moveto SHOWPROC
    TX TY OFS add moveto SHOWPROC
    TX BOLD OFS sub add TY OFS add moveto SHOWPROC} for} bd
/patterntext? {BRUSH_TYPE xget TYPE_PATTERN eq TRANSPARENCY 1 eq and} bd
/charpaths {/STEPY exch def /STEPX exch def /TXT exch def
  currentpoint /TY exch def /TX exch def
  0 1 TXT length 1 sub {/CI exch def
    newpath TX TY moveto TXT CI 1 getinterval false charpath fill
    /TX TX STEPX CI get add def /TY TY STEPY CI get add def} for
  TX TY moveto} bd
/zeros {[exch {0} repeat]} bd
/SH {/BOLD exch def /TXT exch def
  patterntext? {currentpoint newpath moveto TXT false charpath fill}
  {BOLD 0 eq {TXT show} {BOLD {TXT show} boldshow} ifelse} ifelse} bd
/XS {/BOLD exch def /ADV exch def /TXT exch def
  patterntext? {TXT ADV ADV length zeros charpaths}
  {BOLD 0 eq {TXT ADV xshow} {BOLD {TXT ADV xshow} boldshow} ifelse} ifelse} bd
/YS {/BOLD exch def /ADV exch def /TXT exch def
  patterntext? {TXT ADV length zeros ADV charpaths}
  {BOLD 0 eq {TXT ADV yshow} {BOLD {TXT ADV yshow} boldshow} ifelse} ifelse} bd
/XYS {/BOLD exch def /ADV exch def /TXT exch def
  patterntext? {
    /AX [0 2 ADV length 1 sub {ADV exch get} for] def /AY [1 2 ADV length 1 sub {ADV exch get} for] def
    TXT AX AY charpaths}
  {BOLD 0 eq {TXT ADV xyshow} {BOLD {TXT ADV xyshow} boldshow} ifelse} ifelse} bd
/SF {findfont /SFONT exch def /SANGLE exch def /SMATRIX exch def
  SFONT /FontType get 3 ne {SMATRIX SANGLE matrix rotate matrix concatmatrix /SMATRIX exch def} if
  SFONT SMATRIX makefont setfont} bd
/copyfont {dup length dict begin {1 index /FID eq {pop pop} {def} ifelse} forall currentdict end} bd
/DF {dup type /stringtype eq {
    dup cvn /DFNAME exch def
    KNOWNFONTS DFNAME known {pop} {
      dup length 3 sub /DFLEN exch def
      dup DFLEN 3 getinterval cvi /DFVEC exch def
      0 DFLEN getinterval cvn findfont copyfont
      DFVEC 0 ge DFVEC 9 le and {mappings DFVEC get dup length 0 gt {1 index exch /Encoding exch put} {pop} ifelse} if
      DFNAME exch definefont pop
      KNOWNFONTS DFNAME true put} ifelse
    DFNAME} if
  SF} bd
0 0 0 0 b 0 0 d 0 c 8 i 0 j 0 k 0 0 g 1 T 1 U 0 AK [] W 0 V E 0 0 0 L 0 e 0 h 1 a 0 Z 0 m 204 R3
/MOVE 1 def
/initmatrix {initmatrix currentpagedevice /PageSize get aload pop exch dup 3 -1 roll gt
  {[0 1 -1 0 6 -1 roll 0] concat} {pop} ifelse} bd
/restore {dup pp_save eq {xlattr aload pop 64 index restore xlattr astore pop pop} {restore} ifelse} bd
end def
)PS";

// Short names for application PostScript sent through the driver.
constexpr std::string_view kCompatibilityProc = R"PS(94 dict dup begin
/bd {bind def} bind def
/in {72 mul} bd
/ed {exch def} bd
/ld {load def} bd
/tr /translate ld
/gs /gsave ld
/gr /grestore ld
/rmt /rmoveto ld
/rlt /rlineto ld
/rct /rcurveto ld
/st /stroke ld
/n /newpath ld
/sm /setmatrix ld
/cm /currentmatrix ld
/cp /closepath ld
/ARC /arcn ld
/TR {65536 div} bd
/lj /setlinejoin ld
/lc /setlinecap ld
/ml /setmiterlimit ld
/sl /setlinewidth ld
/scignore false def
/sc {scignore {pop pop pop} {
  3 copy 2 index eq 3 1 roll eq and {pop pop 255 div setgray}
  {255 div 3 1 roll 255 div 3 1 roll 255 div 3 1 roll setrgbcolor} ifelse} ifelse} bd
/fC [0 0 0] def /hC [0 0 0] def /pC [0 0 0] def
/FC {fC astore pop} bd
/HC {hC astore pop} bd
/PC {pC astore pop} bd
/sM matrix def /mxF matrix def /mxE matrix def /mxUE matrix def /mxUF matrix def
/PenW 1 def
/iPen 5 def
/fBE false def
/iDevRes 72 0 matrix defaultmatrix dtransform dup mul exch dup mul add sqrt def
/fPP false def
/SS {fPP {/SVDoc save def} {gsave} ifelse} bd
/RS {fPP {SVDoc restore} {grestore} ifelse} bd
/EJ {gsave showpage grestore} bd
/#C {userdict begin /#copies ed end} bd
/FEbuf 2 string def
/FEglyph 3 string def
/FEhex (0123456789ABCDEF) def
/FE {/Encoding get /FEenc ed
  0 1 255 {/FEi ed
    FEglyph 0 71 put FEglyph 1 FEhex FEi -4 bitshift get put FEglyph 2 FEhex FEi 15 and get put
    FEenc FEi FEglyph cvn put} for} bd
/SM {/smO ed /smR ed /smH ed /smW ed /smT ed /smL ed
  matrix defaultmatrix setmatrix
  smO 1 eq {smW 0 translate 90 rotate} if
  smL smH smT sub translate 72 smR div dup neg scale
  sM currentmatrix pop} bd
/SJ {0 32 4 -1 roll widthshow} bd
end def
)PS";

// The report page of an error: Times-Roman 10 points from (72, 700) down,
// 12 points a line, a new page below 72.
constexpr std::string_view kErrorHandler = R"PS(userdict /$xioerr 40 dict put
$xioerr begin
/buf 256 string def
/y 700 def
/typenames << /dicttype (dictionary) /arraytype (array) /packedarraytype (packedarray) >> def
/cat {2 copy length exch length add string dup 0 4 index putinterval dup 3 index length 3 index putinterval
  exch pop exch pop} bind def
/line {exch 72 add y moveto show /y y 12 sub def
  y 72 lt {showpage /Times-Roman findfont 10 scalefont setfont /y 700 def} if} bind def
/repr {
  dup type /stringtype eq {dup rcheck} {false} ifelse {dup length 60 gt {0 60 getinterval} if (\() exch cat (\)) cat} {
  dup type /nametype eq {buf cvs (/) exch cat} {
  dup type /operatortype eq {buf cvs (--) exch cat (--) cat} {
  type dup typenames exch known {typenames exch get} {buf cvs dup length 4 sub 0 exch getinterval} ifelse
  (-) exch cat (-) cat} ifelse} ifelse} ifelse} bind def
/showstack {exch 1 index length buf cvs cat 0 exch line
  {dup 12 exch repr line
   dup type dup /arraytype eq exch /packedarraytype eq or {dup rcheck} {false} ifelse
   {dup length 20 gt {0 20 getinterval} if {24 exch repr line} forall} {pop} ifelse} forall} bind def
/report {
  showpage initgraphics /Times-Roman findfont 10 scalefont setfont /y 700 def
  0 (ERROR: ) $error /errorname get buf cvs cat line
  0 (OFFENDING COMMAND: ) $error /command get repr cat line
  vmstatus /vmmax exch def /vmused exch def pop
  0 (VIRTUAL MEMORY:  ) currentglobal {(global, )} {(local, )} ifelse cat
    vmused buf cvs cat ( of ) cat vmmax buf cvs cat ( bytes used) cat line
  $error /ostack known {(OPERATOR STACK :  ) $error /ostack get showstack} if
  $error /estack known {(EXECUTION STACK :  ) $error /estack get showstack} if
  $error /dstack known {(DICTIONARY STACK :  ) $error /dstack get showstack} if
  showpage} bind def
end
errordict /handleerror {
  $error /newerror get {
    $error /newerror false put
    $error /errorname get /timeout ne {$xioerr begin {report} stopped pop end} if
  } if} bind put
)PS";

}  // namespace

namespace PSProcsets {

// The text starts with a dictionary and finishes with "end def", so it forms a definition only
// when a name has been written in front of it. It needs a Level 2 interpreter for its dictionary
// brackets, filters and patterns. Order matters near its end: initmatrix and restore are redefined
// last, because bind has by then tied AF to the built-in initmatrix. The new restore carries the
// paint slots over a restore of pp_save: it pushes the 64 values of xlattr, fetches the save
// object below them with "64 index", and stores the values back afterwards.
std::string_view standardProc()
{
    // Converted once, on the first call; the language makes this initialisation happen once even
    // when threads race for it. The string has to be static because the caller receives only a
    // view: a view of a local or temporary string would dangle as soon as the function returned.
    static const std::string text = withCrLf(kStandardProc);
    // Image data may come in blocks. The image matrix maps the whole destination to the whole
    // source and shifts it by minus STARTLINE: with 100 source rows and a block starting at row
    // 40, height 0.4 of the destination maps to row 0 of that block. A pattern collects its blocks
    // in PATBLOCKS until STARTLINE plus BLOCKHEIGHT reaches SRCHEIGHT; for 8 rows in blocks of 4,
    // the second block (4 + 4) builds the pattern. AP takes a save that AR restores, while AM
    // takes none, since a restore would discard the pattern just made.
    return text;
}

// Like the main set, this text is a dictionary closed by "end def" and needs a name in front of
// it. Many entries are plain aliases made with ld, which looks up the current value when the set
// is defined, so a later redefinition of translate does not change tr. The flag fPP decides
// whether SS and RS use save and restore or gsave and grestore, and must not change between the
// two calls of a pair. Setting scignore makes sc drop its three operands and keep the current
// colour.
std::string_view compatibilityProc()
{
    // SM sets up device dots with y down: at a resolution of 600 it scales by 72 / 600 = 0.12 in x
    // and by -0.12 in y, after moving the origin up by smH minus smT. Its operands are popped in
    // reverse, so smW is pushed before smH and smO comes last. FE fills an encoding with names
    // made of G and two hexadecimal digits; code 45 is 2 times 16 plus 13 and becomes G2D.
    static const std::string text = withCrLf(kCompatibilityProc);
    // SJ takes the string first and the extra width second. Its roll brings them into the order
    // widthshow wants, with 0 for the y width and 32 as the character that is widened, so only
    // spaces grow.
    return text;
}

// Unlike the two dictionaries, this text is complete in itself: it puts its helpers into userdict
// and its procedure into errordict. The procedure acts only while newerror is set and clears it
// first, so one error is reported once, and a timeout prints nothing. The report runs under
// stopped, which keeps an error inside it from spreading, and the dictionary opened for it is
// closed either way. The report begins with showpage, so whatever was already drawn on the current
// page comes out before the error page.
std::string_view errorHandler()
{
    // The helper named line draws first and then moves down, starting a new page once y falls
    // below 72. The 53rd line stands at 700 - 52 * 12 = 76, and the step after it gives 64, so a
    // page holds 53 lines. Stack entries are indented by 12 points and the members of a readable
    // array by 24, with at most 20 members shown.
    static const std::string text = withCrLf(kErrorHandler);
    // In the report, repr shows strings cut to 60 characters in parentheses, names with a slash
    // and operators between double hyphens. Other objects appear as their type: integertype has 11
    // letters, the last 4 are dropped, and "-integer-" is printed. Dictionaries and arrays take
    // their wording from typenames instead.
    return text;
}

}  // namespace PSProcsets
