/*
 * Loads option rows from JSON definitions and lays them out as the lines of an analysis-options
 * file. Both loaders end in LoadAppOptionsDefinition, which corrects certain headings before it
 * returns the rows. BuildAppOptionsFileText works on rows already loaded and returns its lines
 * without writing a file.
 */
#include "options/AppOptionsFile.h"

#include <algorithm>
#include <filesystem>

#include "core/EnumNames.h"
#include "core/PrivateFileRestore.h"
#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "options/MAnalysisOptionsFile.h"

namespace zelk {

namespace {

// Copies of the ClustalW protein and codon sets written by earlier builds
// (the private copy and the user's saved one) show the multiple-alignment and
// global headings as "Pairwise Alignment"; such a heading is shown under its
// own name, so the two groups of gap penalties can be told apart.
void NameClustalHeadingsAsTheyAre(TAnalysisSettingList& rows) {
    for (const auto& row : rows)
        if ((row->Name() == "Multiple Alignment" || row->Name() == "Global Options") &&
            row->DisplayName() == "Pairwise Alignment")
            row->SetDisplayName(row->Name());
}

} // namespace

TAnalysisSettingList LoadAppOptionsDefinition(const std::string& fileName) {
    std::error_code ec;
    // The status of a link itself is taken, not that of its target, so a dangling link is not
    // reported as missing here but goes on to the reader. Passing ec keeps a failed query from
    // throwing a file system error.
    if (fileName.empty() || std::filesystem::symlink_status(fileName, ec).type() ==
                                std::filesystem::file_type::not_found)
        throw Exception("Missing JSON file: " + fileName);
    // Stays outside the try because the reader's messages already name the file; the handler below
    // would name it twice.
    const std::string text = ReadCheckedTextFile(fileName, MaxOptionSetBytes, OptionSetNoun);
    try {
        TAnalysisSettingList rows = ReadSettingsDefinition(text);
        NameClustalHeadingsAsTheyAre(rows);
        return rows;
    } catch (const Exception& e) {
        throw Exception(e.Message() + " (in the " + std::string(OptionSetNoun) + " \"" + fileName +
                        "\")");
    }
}

TAnalysisSettingList LoadBuiltInOptionSet(const std::string& relativeName,
                                          const std::string& fileName) {
    TAnalysisSettingList rows;
    // The rows are assigned only after a load has fully succeeded, so a failed attempt leaves
    // nothing half-read in them.
    ReadPrivateFileRestoring(
        relativeName, fileName, [&] { rows = LoadAppOptionsDefinition(fileName); },
        pfReportRestored);
    return rows;
}

// The first row with that name decides; later ones are not looked at.
std::string AppOptionsGeneticCodeTable(std::span<const std::unique_ptr<TAnalysisSetting>> rows) {
    for (const auto& row : rows)
        if (row->Name() == "Genetic Code")
            return GeneticCodeText(*row);
    return {};
}

std::vector<std::string>
BuildAppOptionsFileText(std::span<const std::unique_ptr<TAnalysisSetting>> rows,
                        TSnTokenCode dataType, std::span<const TProcessType> processTypes) {
    // The width is the longest row name in bytes, or 0 without rows. The format for the rows and
    // the helper for the fixed lines both take it, so they have to keep using the same n.
    std::int32_t n = 0;
    for (const auto& row : rows)
        n = std::max(n, static_cast<std::int32_t>(row->Name().size()));
    const std::string format = OptionsKeyValueFormat(n);
    const auto line = [n](const std::string& key, const std::string& value) {
        return OptionsKeyValueLine(n, key, value);
    };
    // Both coding kinds are written as "snNucleotide" with containsCodingNuc "True". Plain
    // snNucleotide keeps its own name and gets "False", and other data types get no
    // containsCodingNuc line at all.
    const bool coding = dataType == snCoding || dataType == snCodingDna;

    std::vector<std::string> lines;
    WriteOptionsFileHeader(lines, format);
    lines.push_back("[ DataSettings ]");
    lines.push_back(line("datatype", coding ? "snNucleotide" : EnumToName(dataType)));
    if (dataType == snNucleotide || coding)
        lines.push_back(line("containsCodingNuc", coding ? "True" : "False"));
    lines.push_back(line("missingBaseSymbol", "?"));
    lines.push_back(line("identicalBaseSymbol", "."));
    lines.push_back(line("gapSymbol", "-"));

    lines.push_back("[ ProcessTypes ]");
    for (const TProcessType type : processTypes)
        lines.push_back(line(EnumToName(type), "true"));

    lines.push_back("[ AnalysisSettings ]");
    bool hasGeneticCode = false;
    for (const auto& row : rows) {
        lines.push_back(row->FormatLine(format));
        hasGeneticCode = hasGeneticCode || row->Name() == "Genetic Code";
    }
    // The table line comes in addition to the "Genetic Code" row written in the loop. The flag
    // leaves the key out altogether when there is no such row, where the lookup would return an
    // empty value.
    if (hasGeneticCode)
        lines.push_back(line("GeneticCodeTable", AppOptionsGeneticCodeTable(rows)));
    return lines;
}

} // namespace zelk
