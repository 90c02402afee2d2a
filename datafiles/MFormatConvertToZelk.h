// Conversion of alignment files of other programs' formats (Clustal ALN,
// NEXUS, PHYLIP, GCG, FASTA, PIR, NBRF, MSF, IG, XML), chosen by the file's
// extension, into two results at once: the lines of a text data file and a
// list of name=sequence pairs. Taxon names are cleaned in every format ("#"
// becomes "*", then what a text data label cannot hold goes or becomes "_",
// as TextDataName says), so neither result can be broken by a name.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelk {

enum TImportFormatType {
    gm_NONE,
    gm_ALN,
    gm_NEXUS,
    gm_PHYLIP,
    gm_GCG,
    gm_FASTA,
    gm_PIR,
    gm_NBRF,
    gm_MSF,
    gm_IG,
    gm_XML
};

class TFormatConvertToZelk {
public:
    // fileName may be empty (lines given later through ConvertLines).
    explicit TFormatConvertToZelk(std::string fileName = {});
    // Over lines given by the caller, in a known format.
    static TFormatConvertToZelk CreateForLines(std::vector<std::string> lines,
                                               TImportFormatType format);

    // The format of a file name's extension (letters compared in lower case;
    // an entry without a list of extensions matches an extension that is a
    // leading part of it, so ".phy" is PHYLIP).
    static TImportFormatType DetectFormat(const std::string& fileName);
    // The format from the extension; the file's lines when none were given.
    // A missing or unreadable file raises an Exception.
    void LoadInput();
    // When the file exists: its format (from the table of descriptions) and,
    // for a known one, its name and lines. A file of a known format that
    // cannot be read raises an Exception and changes nothing.
    void SetInputFileName(const std::string& fileName);

    // The text data lines, or null after a failure (shown as "Oh no!
    // conversion failed: " and the reason). Fills Pairs().
    const std::vector<std::string>* Convert();
    const std::vector<std::string>* ConvertLines(const std::vector<std::string>& lines,
                                                 TImportFormatType format);

    TImportFormatType Format() const { return FFormat; }
    const std::vector<std::string>& InputLines() const { return FInput; }
    const std::vector<std::string>& OutputLines() const { return FOutput; }
    // "name=sequence", in the order the names were first seen.
    const std::vector<std::string>& Pairs() const { return FPairs; }
    // The sequence of a pair's name; empty when there is none.
    std::string PairValue(const std::string& name) const;

    // The cleaning every name goes through.
    static std::string CleanName(const std::string& name);

private:
    void AddPair(const std::string& name, const std::string& sequence);
    // Adds a pair whose name may not be there yet.
    void AddNewPair(const std::string& name, const std::string& sequence);
    void Add(const std::string& line) { FOutput.push_back(line); }

    void ConvertFasta(const std::vector<std::string>& lines);
    void ConvertPir();
    void ConvertIg();
    void ConvertXml();
    void ConvertGcg();
    void ConvertMsf();
    void ConvertNexus();
    void ConvertPhylip();
    void ConvertAln();

    TImportFormatType FFormat = gm_NONE;
    std::vector<std::string> FInput;
    std::vector<std::string> FOutput;
    std::string FFileName;
    std::vector<std::string> FPairs;
    std::unordered_map<std::string, std::size_t> FPairIndex;
    std::int32_t FLineCounter = 0;
};

} // namespace zelk
