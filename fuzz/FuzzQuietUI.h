// An unattended UI for the fuzz targets: every question is declined, messages
// go nowhere.
#pragma once

#include <string>

#include "core/ZelkUI.h"

namespace fuzzsupport {

class TQuietUI final : public zelk::IZelkUI {
public:
    zelk::TModalResult MessageDlg(const std::string&, const std::string&, zelk::TMsgDlgType,
                                  zelk::TMsgDlgButtons, int, zelk::TMsgDlgButtons) override {
        return zelk::mrNo;
    }
    zelk::TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&,
                                              const std::string&, bool&, zelk::TMsgDlgType,
                                              zelk::TMsgDlgButtons, int) override {
        return zelk::mrNo;
    }
    void ShowMessage(const std::string&) override {}
};

} // namespace fuzzsupport
