#include "uiplugin/controls/GFitToSizeCheckBox.h"

#include "uiplugin/features/GValueFeature.h"
