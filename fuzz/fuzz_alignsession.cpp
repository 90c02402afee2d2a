// Reads arbitrary bytes as the alignment grid's session block: the grid
// either takes the whole block or the read fails with EDamagedStream and the
// grid is as it was, never a crash or an allocation the input cannot justify.
// A block that reads writes back to bytes that read back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "alignment/MAlignGrid.h"
#include "core/BinaryStreamIO.h"
#include "core/ZelkUI.h"
#include "fuzz/FuzzAllocationLimit.h"

using namespace zelk;

namespace {

class TSilentUI final : public IZelkUI {
public:
    TModalResult MessageDlg(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons,
                            int, TMsgDlgButtons) override {
        return mrCancel;
    }
    TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&, const std::string&,
                                        bool&, TMsgDlgType, TMsgDlgButtons, int) override {
        return mrCancel;
    }
    void ShowMessage(const std::string&) override {}
};

std::string Written(TAlignGrid& grid) {
    std::ostringstream out;
    grid.WriteSession(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSilentUI ui;
    TPlainAlignGridHost host(ui);
    TAlignGrid grid(host);
    TSequenceList start;
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = "before";
    seq->NucSeq = "ACGT";
    start.Add(std::move(seq));
    grid.SetSequences(start);
    const std::string before = Written(grid);
    std::istringstream in(bytes);
    try {
        const fuzzsupport::TAllocationLimit limit(size);
        grid.ReadSession(in);
    } catch (const EDamagedStream&) {
        if (Written(grid) != before)
            std::abort();
        return 0;
    }
    const std::string once = Written(grid);
    TPlainAlignGridHost otherHost(ui);
    TAlignGrid again(otherHost);
    std::istringstream back(once);
    again.ReadSession(back);
    if (Written(again) != once)
        std::abort();
    return 0;
}
