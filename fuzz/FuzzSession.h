// Shared set-up of the session fuzz targets: a silent UI that declines every
// question, and a private temporary folder for the files the readers open.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/TPort.h"
#include "core/ZelkUI.h"

namespace fuzzsupport {

class TSilentUI final : public zelk::IZelkUI {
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

// Installs the silent UI for the whole run.
inline void InstallSilentUI() {
    static TSilentUI ui;
    static zelk::TPort<zelk::IZelkUI>::TScoped installed{zelk::ZelkUIPort(), ui};
}

// A folder of this process for the fuzzed files, in memory when the system
// has a memory file system (rewriting a file on a disk costs a flush).
inline std::string MakeFolder() {
    std::string tmpl =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/zelk-fuzz-XXXXXX" : "/tmp/zelk-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    static std::string made;
    made = tmpl;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return tmpl + "/";
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace fuzzsupport
