// The kinds of a typed analysis setting (one row of an option grid). The
// application's option dialogs and option packs use them; JSON definition
// files carry the identifier names.
#pragma once

#include "core/EnumNames.h"

namespace zelk {

enum TSettingType { stInteger, stFloat, stString, stPicklist };
ZELK_ENUM_NAMES(TSettingType, "stInteger", "stFloat", "stString", "stPicklist");

} // namespace zelk
