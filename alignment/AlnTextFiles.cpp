/*
 * Builds the pieces of a text export as plain strings: the header, data with its missing-residue
 * letters replaced, and data cut into 60-column lines. Each function works only on its arguments,
 * and the line writer appends to the caller's buffer.
 */
#include "alignment/AlnTextFiles.h"

#include <algorithm>

namespace zelk {

std::string BlanksAsUnderscores(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

std::string TextDataHeader(const std::string& title, bool dna, bool coding,
                           const std::string& codeTableName) {
    std::string out = "#zelk\n!Title " + title + ";\n";
    if (!dna)
        out += "!Format DataType=Protein indel=-;\n";
    else if (!coding || codeTableName.empty())
        out += "!Format DataType=DNA indel=-;\n";
    else
        out +=
            "!Format DataType=DNA indel=- CodeTable=" + BlanksAsUnderscores(codeTableName) + ";\n";
    out += "\n";
    if (coding)
        out += "!Domain=Data property=Coding CodonStart=1;\n";
    return out;
}

std::string MissingAsQuestionMarks(std::string data, bool dna) {
    for (char& c : data)
        if ((dna && (c == 'N' || c == 'n')) || (!dna && (c == 'X' || c == 'x')))
            c = '?';
    return data;
}

void AppendSixtyColumnLines(std::string& out, std::string_view data, std::int32_t padTo) {
    // The start k * 60 never passes data.size(), so substr cannot throw; 130 characters give lines
    // of 60, 60 and 10.
    for (std::size_t k = 0; k <= data.size() / 60; ++k) {
        out += data.substr(k * 60, 60);
        out += '\n';
    }
    // Taking the smaller length first keeps the unsigned subtraction from wrapping: padTo 100 with
    // 70 characters adds 30 dashes, with 120 none.
    if (padTo >= 0)
        out.append(static_cast<std::size_t>(padTo) -
                       std::min(static_cast<std::size_t>(padTo), data.size()),
                   '-');
    out += '\n';
}

} // namespace zelk
