// The named commands of the main window that are not analyses (name, caption,
// hint and shortcut), the items of the tool-bar menus and the top tool-bar
// buttons. The analysis actions are the rows of TAnalysisCatalogue. The main
// window creates one QAction per entry.
#pragma once

#include <span>

#include "options/TAnalysisCatalogue.h"

namespace zelk {

struct TZelkActionDef {
    const char* Name;     // objectName of the QAction, e.g. "OpenFileAction"
    const char* Caption;  // text, ampersand included
    const char* Hint;     // tool tip and status tip
    const char* Shortcut; // portable key sequence text; empty when none
};

// The commands: alignment, data, tree and composition commands, web
// links, the aligner actions that are in no menu, and "Close Data".
std::span<const TZelkActionDef> OtherActionDefs();

// One item of a popup menu: an action name, or nullptr for a separator.
using TMenuItemList = std::span<const char* const>;

struct TZelkMenuDef {
    const char* Name;    // objectName of the QMenu, e.g. "PhylogenyPopupMenu"
    TMenuItemList Items; // action names, nullptr for "-"
};

// The drop-down menus of the top tool-bar buttons and of the bottom tool bar
// whose items are actions.
std::span<const TZelkMenuDef> ActionMenuDefs();

// The twelve top tool-bar buttons in order: button name, caption, the menu
// its click opens, the menu its drop-down arrow opens, and the rule that
// enables it by data type.
struct TZelkTopButtonDef {
    const char* Name;
    const char* Caption;
    const char* ClickMenu;
    const char* DropDownMenu;
    const char* ToolbarMenuItem; // caption of its item in ToolbarPopupMenu
    TActionRule EnableRule;
};
std::span<const TZelkTopButtonDef> TopButtonDefs();

// The five preference captions, in order (the items of PreferencesPopupMenu
// and the keys of the built-in "Settings" file).
std::span<const char* const> PreferenceCaptions();

} // namespace zelk
