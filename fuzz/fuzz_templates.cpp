// Loads arbitrary bytes as a caption template (before a zero byte) with an
// included file (after it), gives its tags values by name and from an
// object, and generates the caption twice and as plain text: a load either
// works or fails with a message, never a crash, a hang or runaway memory
// (includes are bounded in depth and size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/MPropertyReader.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "fuzz/FuzzQuietUI.h"
#include "fuzz/FuzzSession.h"
#include "results/MLegendGenerator.h"

using namespace zelk;

namespace {

enum TFuzzKind { fzFirst, fzSecond };

} // namespace

namespace zelk {
ZELK_ENUM_NAMES(TFuzzKind, "fzFirst", "fzSecond");
}

namespace {

class TFuzzObject final : public IPropertyReader {
public:
    std::string PropertyClassName() const override { return "TFuzz"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override {
        if (name == "Count")
            return TPropertyValue::FromInteger(12);
        if (name == "Ratio")
            return TPropertyValue::FromFloat(0.5);
        if (name == "Flag")
            return TPropertyValue::FromBoolean(true);
        if (name == "Kind")
            return TPropertyValue::FromEnum(fzSecond);
        if (name == "Key")
            return TPropertyValue::FromText("Ref_2000");
        return std::nullopt;
    }
};

void Write(const std::string& relativeName, const std::string& text) {
    std::ofstream(GetPrivateFile(relativeName, false), std::ios::binary | std::ios::trunc) << text;
}

// A private folder of its own, removed when the run ends, with a stylesheet,
// disclaimer, constants and one citation.
bool Prepare() {
    static const bool prepared = [] {
        ::setenv("XDG_CONFIG_HOME", fuzzsupport::MakeFolder().c_str(), 1);
        Write("Private/Templates/stylesheets/default.css", "p { margin: 0 }\n");
        Write("Private/Templates/disclaimer.snippet", "<p>Disclaimer: fuzz</p>\n");
        Write("Private/Ini/MTemplateConstants.ini", "NCBI=ncbi\n");
        Write("private/Citations/Ref_2000.htm", "<P class=\"reference\" >Ref (2000).</P>\n");
        return true;
    }();
    return prepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Prepare();
    static fuzzsupport::TQuietUI ui;
    static const auto installed = ZelkUIPort().Scoped(ui);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    Write("Private/Templates/fuzz.htm", input.substr(0, cut));
    Write("Private/Templates/inc.htm", cut == std::string::npos ? "" : input.substr(cut + 1));
    TLegendGenerator generator;
    if (generator.LoadTemplate("fuzz.htm") &&
        generator.TemplateText().size() > TLegendGenerator::MaxTemplateBytes)
        std::abort();
    std::size_t named = 0;
    for (const auto& tag : generator.Tags())
        if (tag->Namespace == TLegendGenerator::OwnNamespace && ++named <= 8)
            generator.AssignValue(tag->ValueField, named % 2 ? "True" : "Ref_2000");
    generator.AssignData(TFuzzObject());
    const std::string first = generator.GenerateLegend();
    const std::string second = generator.GenerateLegend();
    if (first.size() > 4 * TLegendGenerator::MaxTemplateBytes)
        std::abort();
    std::vector<std::string> lines;
    generator.GenerateLegendPlainText(&lines);
    (void)second;
    return 0;
}
