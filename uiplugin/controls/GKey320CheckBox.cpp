#include "uiplugin/controls/GKey320CheckBox.h"

#include "uiplugin/features/GValueFeature.h"
