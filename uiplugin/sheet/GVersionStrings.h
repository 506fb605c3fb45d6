#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/sheet/GVersionTranslation.h"

// A translation of a version resource and its twelve standard texts.
struct GVersionStrings {
    GVersionTranslation translation;
    RWWString comments;
    RWWString companyName;
    RWWString fileDescription;
    RWWString fileVersion;
    RWWString internalName;
    RWWString legalCopyright;
    RWWString legalTrademarks;
    RWWString originalFilename;
    RWWString privateBuild;
    RWWString productName;
    RWWString productVersion;
    RWWString specialBuild;
};
