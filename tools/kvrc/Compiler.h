// kvrc: compiles a resource script into the compiled resource file that a
// module carries beside it (platform/resources/ResourceFile.h).
//
//   kvrc SCRIPT OUTPUT
//
// The script, UTF-8, in the familiar resource-script form:
//   // comments and /* comments */
//   #define NAME 123              numeric symbols; #include "file.h" reads
//                                 the #define lines of a header
//   LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US
//                                 language of the resources that follow
//                                 (default LANG_NEUTRAL, SUBLANG_NEUTRAL)
//   STRINGTABLE BEGIN id "text" ... END
//   id BITMAP "file.bmp"          file names are relative to the script
//   id ICON "file.ico"            stored whole as RT_GROUP_ICON
//   id CURSOR "file.cur"          stored whole as RT_GROUP_CURSOR
//   id RCDATA "file" | id RCDATA BEGIN 1, 2L, "text", L"wide" END
//   id TYPE "file" | BEGIN ... END    a custom type, by number or by name
//   id DIALOG x, y, cx, cy  (or DIALOGEX)
//     STYLE expr  EXSTYLE expr  CAPTION "text"  FONT size, "face"
//   BEGIN
//     CONTROL "text", id, "class", style, x, y, cx, cy [, exstyle]
//     LTEXT|RTEXT|CTEXT|PUSHBUTTON|DEFPUSHBUTTON|GROUPBOX|CHECKBOX|
//     AUTOCHECKBOX|RADIOBUTTON|AUTORADIOBUTTON "text", id, x, y, cx, cy [, style [, exstyle]]
//     EDITTEXT|COMBOBOX|LISTBOX|SCROLLBAR id, x, y, cx, cy [, style [, exstyle]]
//     ICON "text", id, x, y [, cx, cy [, style]]
//   END
//   id MENU BEGIN POPUP "text" BEGIN MENUITEM "text", id [, GRAYED|CHECKED]
//     MENUITEM SEPARATOR END END
//   id VERSIONINFO FILEVERSION a,b,c,d PRODUCTVERSION a,b,c,d FILEFLAGSMASK n
//     FILEFLAGS n FILEOS n FILETYPE n FILESUBTYPE n
//   BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904B0" BEGIN
//     VALUE "CompanyName", "text" END END
//     BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x409, 1200 END END
// An id is a number, a #defined symbol or else a name. Style expressions join
// numbers and symbols with |, and NOT removes bits. Strings take the escapes
// \n \t \r \\ \" \0 \xHH and "" for a quote. RCDATA numbers are 16-bit words,
#pragma once
#include "platform/resources/ResourceFile.h"

#include <vector>

namespace kvrc {

class Lexer;

// The resources the script holds, in the order the file keeps them; throws
// Error, naming the file and line, at the first mistake.
std::vector<kv::platform::ResourceEntry> compileScript(Lexer& lexer);

}  // namespace kvrc
