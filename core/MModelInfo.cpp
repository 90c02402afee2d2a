/*
 * Turns a fitted model record into text in two independent forms. ToStringList builds the aligned
 * description through the Labelled helpers, and the two savers put one heading line in front of it
 * and pass it to SaveLines. WriteModelInfoLines instead appends unpadded key=value lines to a list
 * the caller owns and writes no file.
 */
#include "core/MModelInfo.h"

#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

std::string Labelled(const std::string& label, const std::string& value) {
    return PadStrToWidth(label, 40) + "= " + value;
}

// A NaN raises here, so one uncomputed score stops the whole description. The savers build the
// description before touching the file, so in that case nothing is written.
std::string Number(double value) {
    return CheckNotNaN(value, 3, 8);
}

// Number is reached only for values above 0, so here a NaN gives "n/a" instead of raising.
std::string OrNotApplicable(const std::string& label, double value) {
    // A NaN fails the test as well and reads "n/a".
    if (value > 0.0)
        return Labelled(label, Number(value));
    return PadStrToWidth(label, 40) + "= n/a";
}

std::string Int8(std::int32_t value) {
    return IntToStrWidth(value, 8);
}

// Every line, the last one included, ends with "\n", and the file is written in one call once the
// whole text is assembled.
void SaveLines(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    WriteFileReplacing(fileName, bytes);
}

} // namespace

std::vector<std::string> TModelInfo::ToStringList() const {
    std::vector<std::string> lines;
    lines.push_back(Labelled("Model", FullName));
    lines.push_back(Labelled("Num of params", Int8(NoOfParams)));
    lines.push_back(Labelled("Num of rates", Int8(NoOfRates)));
    lines.push_back(Labelled("AICc", Number(AICc)));
    lines.push_back(Labelled("BIC", Number(BIC)));
    lines.push_back(Labelled("LnL", Number(LnL)));
    lines.push_back(OrNotApplicable("Invar", Invar));
    lines.push_back(OrNotApplicable("Gamma", Gamma));
    // The match is exact, and for other data the ratio is not even formatted, so a NaN there does
    // no harm.
    if (DataType == "DNA")
        lines.push_back(Labelled("Ts/Tv", Number(TsTvRatio)));
    return lines;
}

void WriteModelInfoLines(const TModelInfo& model, std::vector<std::string>& lines) {
    lines.push_back("Model=" + model.ModelName);
    lines.push_back("Num of params=" + std::to_string(model.NoOfParams));
    lines.push_back("AICc=" + FloatToStrShortest(model.AICc));
    lines.push_back("BIC=" + FloatToStrShortest(model.BIC));
    lines.push_back("LnL=" + FloatToStrShortest(model.LnL));
    lines.push_back("Invar=" + FloatToStrShortest(model.Invar));
    lines.push_back("Gamma=" + FloatToStrShortest(model.Gamma));
    lines.push_back("R=" + FloatToStrShortest(model.TsTvRatio));
    // Skipping the diagonal leaves 16 - 4 = 12 rates, row by row: r(AT), r(AC), r(AG), then r(TA)
    // and so on.
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j)
            if (i != j)
                lines.push_back(
                    "r(" + IntMapToNuc(i) + IntMapToNuc(j) + ")=" +
                    FloatToStrShortest(
                        model.Matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
}

void SaveModelInfoWithTreeCount(const TModelInfo& model, const std::string& fileName,
                                std::int32_t treeCount) {
    std::vector<std::string> lines = model.ToStringList();
    lines.insert(lines.begin(), "NumTreesExplored=" + std::to_string(treeCount));
    SaveLines(fileName, lines);
}

void SaveModelInfoFile(const TModelInfo& model, const std::string& fileName) {
    std::vector<std::string> lines = model.ToStringList();
    lines.insert(lines.begin(), "[ modelInfo ]");
    SaveLines(fileName, lines);
}

} // namespace zelk
