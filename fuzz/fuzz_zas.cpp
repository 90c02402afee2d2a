// Opens arbitrary bytes as an alignment session, with the checksum of a file
// that carries one put right first, so the reader's body is reached: either
// the sequences become the active data or the file is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MRuntimeProgressDlg.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MAlignSession.h"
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
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 12) {
        std::uint32_t version = 0;
        for (int i = 0; i < 4; ++i)
            version |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 + i]))
                       << (8 * i);
        if (static_cast<std::int32_t>(version) >= 111) {
            std::uint32_t crc = 0xFFFFFFFFu;
            UpdateCrc32(bytes.data(), static_cast<std::uint32_t>(bytes.size() - 4), crc);
            crc = ~crc;
            for (int i = 0; i < 4; ++i)
                bytes[bytes.size() - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFFu);
        }
    }
    const std::string path = Folder + "in.zas";
    fuzzsupport::WriteBytes(path, bytes);
    ActiveData().CloseAll();
    TRuntimeProgress progress;
    try {
        ReadAlignSessionFile(path, progress);
    } catch (const Exception&) {
    }
    ActiveData().CloseAll();
    return 0;
}
