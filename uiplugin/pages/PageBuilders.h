#pragma once
#include <memory>

class MPersistentObject;
class GPluginPage;
class GSheetModel;
struct PROPSHEETPAGEW;

// The builders of the plug-in's pages: each fills the host's page record
// with its template and help context and adds the page's controls in the
// order the template's items are read. The printer's generator tells page
// 13000 a PostScript printer from the others (null: not PostScript).
std::unique_ptr<GPluginPage> BuildPage2000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
std::unique_ptr<GPluginPage> BuildPage3000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
std::unique_ptr<GPluginPage> BuildPage6000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
std::unique_ptr<GPluginPage> BuildPage13000(
    PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp, const MPersistentObject* generator);
std::unique_ptr<GPluginPage> BuildPage1000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
std::unique_ptr<GPluginPage> BuildPage7000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
