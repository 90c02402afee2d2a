// The kinds of a typed analysis setting (one row of an option grid). The
// application's option dialogs and option packs use them; JSON definition
// files carry the identifier names.
#pragma once

#include "EnumNames.h"

enum TSettingType { stInteger, stFloat, stString, stPicklist };
ZELK_ENUM_NAMES(TSettingType, "stInteger", "stFloat", "stString", "stPicklist");
