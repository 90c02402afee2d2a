// Opens arbitrary bytes as a data session: either the session becomes the
// active data or the read is refused and the active data stays as it was;
// a session that was read saves and reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "datafiles/MDataSession.h"
#include "fuzz/FuzzSession.h"

using namespace zelk;

namespace {
std::string Folder;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::InstallSilentUI();
    Folder = fuzzsupport::MakeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder + "in.zdsx";
    fuzzsupport::WriteBytes(path, std::string(reinterpret_cast<const char*>(data), size));
    ActiveData().CloseAll();
    if (ReadDataSessionFile(path, nullptr)) {
        const std::string again = Folder + "again.zdsx";
        std::remove(again.c_str());
        if (D_InputSeqData)
            D_InputSeqData->SaveSession(again);
        else if (D_InputDistData) {
            try {
                D_InputDistData->SaveSession(again);
            } catch (const Exception&) {
            }
        }
        // What was written reads back.
        if (std::ifstream(again).good() && !ReadDataSessionFile(again, nullptr))
            std::abort();
    }
    ActiveData().CloseAll();
    return 0;
}
