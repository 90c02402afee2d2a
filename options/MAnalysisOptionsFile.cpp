/*
 * Builds the text of an analysis options file and saves it, and checks the symbols for missing,
 * identical and gap characters. BuildOptionsFileText derives one column width from the setting
 * names and uses it for all key and value lines, whether they are formatted here or by a setting
 * itself. The result has a header followed by sections for data settings, process types and
 * analysis settings. SaveOptionsFile joins these lines and replaces the file, turning failures
 * into one kind of message. The symbol check stands apart from this path and reports its findings
 * as text.
 */
#include "options/MAnalysisOptionsFile.h"

#include <algorithm>

#include "core/CodeTables.h"
#include "core/EnumNames.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"

namespace zelk {

namespace {

// The name as the code tables are matched: trimmed, blanks as "_", upper case.
std::string CodeTableKey(std::string_view name) {
    std::string key = UpperCase(TrimmedView(name));
    std::replace(key.begin(), key.end(), ' ', '_');
    return key;
}

std::string PadRight(std::string s, std::int32_t width) {
    // A text that already fills the width is returned whole, never cut.
    if (static_cast<std::int32_t>(s.size()) < width)
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

const char* BoolWord(bool b) {
    return b ? "True" : "False";
}

} // namespace

// The width is the longest name plus 5, but at least 10: a longest name of 12 characters gives 17,
// one of 3 gives 10. No rows at all also give 10.
std::int32_t OptionsKeyWidth(std::span<const std::unique_ptr<TAnalysisSetting>> rows) {
    std::size_t longest = 0;
    for (const auto& row : rows)
        longest = std::max(longest, row->Name().size());
    return std::max(static_cast<std::int32_t>(longest) + 5, 10);
}

// A width of 17 gives "%-17s = %-17s", the printf form of what OptionsKeyValueLine builds
// directly. Both must stay alike, or the columns of the file no longer line up.
std::string OptionsKeyValueFormat(std::int32_t keyWidth) {
    const std::string n = std::to_string(keyWidth);
    return "%-" + n + "s = %-" + n + "s";
}

std::string OptionsKeyValueLine(std::int32_t keyWidth, const std::string& key,
                                const std::string& value) {
    return PadRight(key, keyWidth) + " = " + PadRight(value, keyWidth);
}

// The positions are bits that can be combined: 3 gives "1st, 2nd, " with the separator at its end,
// and 15 gives "1st, 2nd, 3rd, Non-Coding". Zero gives an empty text.
std::string CodonPositionsText(std::int32_t positions) {
    std::string text;
    if (positions & 1)
        text += "1st, ";
    if (positions & 2)
        text += "2nd, ";
    if (positions & 4)
        text += "3rd, ";
    if (positions & 8)
        text += "Non-Coding";
    return text;
}

// Both sides go through CodeTableKey, so case, outer blanks and the choice between blank and
// underscore do not matter. The first match wins.
std::string CodeTableByName(const std::string& name) {
    const std::string key = CodeTableKey(name);
    const int count = GetCodeTableCount();
    for (int i = 0; i < count; ++i)
        if (CodeTableKey(GetCodeTableName(i)) == key)
            return GetCodeTable(i);
    throw Exception("Code Table : " + name + " was not found.");
}

std::string GeneticCodeText(const TAnalysisSetting& row) {
    // A row that does not apply may have no table name to look up, and the search below throws for
    // an unknown name.
    if (!row.IsApplicable())
        return NotApplicableText;
    return CodeTableByName(row.GetValueText());
}

std::vector<std::string> BuildOptionsFileText(const TOptionsFileInputs& in) {
    const std::int32_t n = OptionsKeyWidth(in.Rows);
    const std::string format = OptionsKeyValueFormat(n);
    const auto line = [n](const std::string& key, const std::string& value) {
        return OptionsKeyValueLine(n, key, value);
    };
    // The process types, not the data type, decide whether the input counts as a tree.
    const bool isTreeData = std::find(in.ProcessTypes.begin(), in.ProcessTypes.end(),
                                      ppRelTimeBLens) != in.ProcessTypes.end();

    std::vector<std::string> lines;
    WriteOptionsFileHeader(lines, format);
    lines.push_back("[ DataSettings ]");
    lines.push_back(line("datatype", isTreeData ? "Newick Tree" : EnumToName(in.DataType)));
    // The coding flag describes nucleotide data; a tree analysis has none.
    if (!isTreeData && in.DataType == snNucleotide)
        lines.push_back(line("containsCodingNuc", BoolWord(in.IsCoding)));
    lines.push_back(line("MissingBaseSymbol", in.MissingSymbol));
    lines.push_back(line("IdenticalBaseSymbol", in.IdenticalSymbol));
    lines.push_back(line("GapSymbol", in.GapSymbol));

    lines.push_back("[ ProcessTypes ]");
    for (const TProcessType type : in.ProcessTypes)
        lines.push_back(line(EnumToName(type), "true"));

    lines.push_back("[ AnalysisSettings ]");
    // The code table row is held back so that its name and the genetic code itself come after the
    // other settings. If several rows have this name, the first is used.
    const TAnalysisSetting* codeTableRow = nullptr;
    for (const auto& row : in.Rows) {
        if (row->Name() == "Select Codon Positions")
            lines.push_back(line(row->Name(), CodonPositionsText(in.CodonPositions)));
        else if (row->Name() == "Genetic Code Table") {
            if (!codeTableRow)
                codeTableRow = row.get();
        } else if (row->Name() != "Maximum Execution Time")
            lines.push_back(row->FormatLine(format));
    }
    if (codeTableRow) {
        lines.push_back(line("Genetic Code Table", codeTableRow->GetValueText()));
        lines.push_back(line("Genetic Code", GeneticCodeText(*codeTableRow)));
    }
    // The time limit comes from the inputs, which is why the loop above skips its row. Without a
    // limit the value is "-1".
    lines.push_back(line("Has Time Limit", BoolWord(in.HasTimeLimit)));
    lines.push_back(
        line("Maximum Execution Time", in.HasTimeLimit ? Trim(in.MaxExecutionTime) : "-1"));
    return lines;
}

// The three punctuation marks are accepted for every data type. Anything else has to be a letter,
// and the data type decides which letters are refused.
bool IsValidDataSymbol(char symbol, TSnTokenCode dataType) {
    const char upper = UpperChar(symbol);
    if (upper == '-' || upper == '.' || upper == '?')
        return true;
    if (upper < 'A' || upper > 'Z')
        return false;
    const std::string_view refused = (dataType == snNucleotide || dataType == snProtein)
                                         ? std::string_view("ABCDGHKMRSTUVWY")
                                         : std::string_view("JOUX");
    return refused.find(symbol) == std::string_view::npos;
}

std::string ValidateDataSymbols(std::string_view gap, std::string_view missing,
                                std::string_view identical, TSnTokenCode dataType) {
    // Only the first character of an edit counts. For an empty edit substr(0, 1) gives an empty
    // view, which valid() then refuses.
    const auto first = [](std::string_view edit) { return edit.substr(0, 1); };
    const auto valid = [dataType](std::string_view s) {
        return !s.empty() && IsValidDataSymbol(s.front(), dataType);
    };
    const std::string_view g = first(gap);
    const std::string_view m = first(missing);
    const std::string_view i = first(identical);
    std::string message;
    if (!valid(m))
        message += "Invalid Missing data symbol: " + std::string(m) + "\r\n";
    if (!valid(i))
        message += "Invalid identical symbol: " + std::string(i) + "\r\n";
    if (!valid(g))
        message += "Invalid alignment gap symbol: " + std::string(g) + "\r\n";
    // Empty symbols were refused above; they do not clash with each other.
    const auto same = [](std::string_view a, std::string_view b) { return !a.empty() && a == b; };
    // Symbols can be valid one by one and still clash, such as "-" for both gap and missing. The
    // message is added to those above, so the user sees all problems at once; an empty result
    // means that there are none.
    if (same(g, m) || same(g, i) || same(m, i))
        message += "Three symbols must be different. Found: Missing(" + std::string(m) +
                   "),Identical(" + std::string(i) + "),Gap(" + std::string(g) + ")\r\n";
    return message;
}

void SaveOptionsFile(const std::string& fileName, const TOptionsFileInputs& inputs) {
    try {
        // The text is complete before the file is touched, so an unknown code table leaves an
        // existing file as it was.
        std::string text;
        for (const std::string& line : BuildOptionsFileText(inputs))
            text += line + "\n";
        WriteFileReplacing(fileName, text);
    } catch (const EFileWriteFailure& e) {
        // The file and the reason, said once.
        throw Exception(std::string(SaveOptionsFileErrorPrefix) + e.Target() + ": " + e.Reason());
    } catch (const std::exception& e) {
        throw Exception(std::string(SaveOptionsFileErrorPrefix) + e.what());
    }
}

} // namespace zelk
