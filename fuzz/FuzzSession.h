// Shared set-up of the session fuzz targets: a silent UI that declines every
// question, and a private temporary folder for the files the readers open.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/TPort.h"
#include "core/ZelkUI.h"

namespace fuzzsupport {

class TSilentUI final : public zelk::IZelkUI {
public:
    zelk::TModalResult MessageDlg(const std::string&, const std::string&, zelk::TMsgDlgType,
                                  zelk::TMsgDlgButtons, int) override {
        return zelk::mrNo;
    }
    zelk::TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&,
                                              const std::string&, bool&, zelk::TMsgDlgType,
                                              zelk::TMsgDlgButtons, int) override {
        return zelk::mrNo;
    }
    void ShowMessage(const std::string&) override {}
};

// Installs the silent UI for the whole run.
inline void InstallSilentUI() {
    static TSilentUI ui;
    static zelk::TPort<zelk::IZelkUI>::TScoped installed{zelk::ZelkUIPort(), ui};
}

// A folder of this process for the fuzzed files.
inline std::string MakeFolder() {
    std::string tmpl = "/tmp/zelk-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    return tmpl + "/";
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace fuzzsupport
