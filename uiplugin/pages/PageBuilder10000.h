#pragma once
#include <memory>

class GPluginPage;
class GSheetModel;
struct PROPSHEETPAGEW;

// The builder of page 10000, which no sheet shows: template 10000 without a
// help context (0xFFFF) and one control, the raster encoding's two radios
// (items 10021 and 10022).
std::unique_ptr<GPluginPage> BuildPage10000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp);
