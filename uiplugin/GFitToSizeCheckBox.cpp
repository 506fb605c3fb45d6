#include "uiplugin/GFitToSizeCheckBox.h"

#include "uiplugin/GValueFeature.h"
