#include "datafiles/MDataFileInfo.h"

#include <string_view>
#include <sys/stat.h>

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

void CheckDataFileIsRegular(const std::string& fileName) {
    const std::string quoted = "\"" + fileName + "\"";
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) {
        struct stat link {};
        if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw Exception("The data file " + quoted +
                            " is a link to a file that does not exist.");
        throw Exception("The data file " + quoted + " does not exist.");
    }
    if (S_ISDIR(st.st_mode))
        throw Exception(quoted + " is a folder, not a data file.");
    if (!S_ISREG(st.st_mode))
        throw Exception(quoted + " is not a regular file (it is a pipe, socket or device) and "
                                 "cannot be opened as a data file.");
}

} // namespace zelk
