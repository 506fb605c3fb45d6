#include "uiplugin/controls/GKey310CheckBox.h"

#include "uiplugin/features/GValueFeature.h"
