#include "datafiles/MDataFileInfo.h"

#include <string_view>

#include "core/ZelkUtils_NV.h"

#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// The extension including its dot, in lower case; empty when the last path
// part has no dot.
std::string LowerExtension(const std::string& fileName) {
    const auto pos = fileName.find_last_of(".\\/:");
    if (pos == std::string::npos || fileName[pos] != '.')
        return {};
    return LowerCase(std::string_view(fileName).substr(pos));
}

struct TExtensionRow {
    bool Equals; // true: the extension equals the pattern; false: occurs in it
    std::string_view Pattern;
    TDataFileFormat Format;
};

// Tested in this order; the first match wins.
constexpr TExtensionRow ExtensionTable[] = {
    {true, ".zas", dfZas},
    {true, ".zts", dfZts},
    {true, ".zdsx", dfZdsx},
    {false, "*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick", dfNewick},
    {false, "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa", dfFasta},
    {true, ".zlk", dfZlk},
    {true, ".zelk", dfZlk},
    {false, "*.phylip;*.phylip2", dfPhylip},
    {false, "*.nexus;*.nex;*.nexorg", dfNexus},
    {true, ".blast", dfBlast},
    {false, "*.aln", dfClustal},
    {false, "*.gcg", dfGcg},
    {false, "*.pir", dfPir},
    {false, "*.nbrf;*.nbr", dfNbrf},
    {true, ".zao", dfZao},
    {false, "*.msf", dfMsf},
    {false, "*.ig", dfIg},
    {false, "*.abi;*.ab1", dfAbi},
    {false, "*.scf;", dfStaden},
    {false, "*.xml", dfXml},
    {false, "*.txt;*.seq", dfText},
};

} // namespace

TDataFileFormat DataFileFormatOfName(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    if (ext.empty())
        return dfUnknown;
    for (const auto& row : ExtensionTable) {
        const bool match =
            row.Equals ? ext == row.Pattern : row.Pattern.find(ext) != std::string_view::npos;
        if (match)
            return row.Format;
    }
    // A leading part of ".blast" that matched nothing else (".bl") is not a
    // known kind either.
    return dfUnknown;
}

TDataFileFormat TDataFileInfo::FileFormat() {
    GuessFileFormat();
    return FFileFormat;
}

void TDataFileInfo::GuessFileFormat() {
    FFileFormat = DataFileFormatOfName(FFileName);
}

} // namespace zelk
