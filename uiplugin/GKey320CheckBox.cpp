#include "uiplugin/GKey320CheckBox.h"

#include "uiplugin/GValueFeature.h"
