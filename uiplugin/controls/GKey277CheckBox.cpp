#include "uiplugin/controls/GKey277CheckBox.h"

#include "uiplugin/features/GValueFeature.h"
