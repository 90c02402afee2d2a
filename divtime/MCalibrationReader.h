// The calibration command file: one command per line, beginning with "!":
//   !MRCA='Homo-Pan' TaxonA='Homo sapiens' TaxonB=Pan minTime=6 maxTime=8;
//   !NodeName=root maxTime=100;
//   !Taxon=Dodo time=0.35
// Keys ignore ASCII case; single quotes group blanks into a value, and two
// quotes in a row inside them stand for one quote of the value; numbers are
// read without regard to the locale; a line holding a NUL byte or another
// control character (but a tab between values) is refused. Taxon names are
// compared as normalised. The reader checks syntax and values only: names
// are matched against the tree later, by the tree list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class TCalibrations;
class TCalibrationTime;

class TCalibrationReader {
public:
    // The largest file read: one line per node of a tree of 50,000 taxa at
    // 160 bytes a line, a few hundred megabytes of calibrations at most.
    static constexpr std::size_t MaxCalibrationFileBytes = 16u * 1024u * 1024u;

    explicit TCalibrationReader(std::int32_t noOfOTUs) : NoOfOTUs(noOfOTUs) {}

    // The analysis's number of taxa, given to every calibration read.
    std::int32_t NoOfOTUs;
    std::string FileName;

    // False, and nothing added, when the file does not exist. Otherwise the
    // whole file is parsed and, when that succeeds, its calibrations are
    // appended in file order; a parse error is raised with the list
    // unchanged.
    bool ReadFile(const std::string& fileName, TCalibrations& list);
    // The calibrations of the file named in FileName (none when the name is
    // empty or the file does not exist). The file must be a regular file of
    // at most MaxCalibrationFileBytes; a UTF-8 byte-order mark is skipped and
    // UTF-16 text refused. Every failure to read it raises an Exception that
    // names the file.
    std::vector<std::unique_ptr<TCalibrationTime>> ParseFile() const;
    // The calibrations of a file's text; raises Exception with the first
    // error's message.
    std::vector<std::unique_ptr<TCalibrationTime>> ParseText(std::string_view text) const;
    // The same for the text of a command that is not read from a file (one
    // about to be saved): the messages name no line.
    std::vector<std::unique_ptr<TCalibrationTime>> ParseCommand(std::string_view text) const;

private:
    std::vector<std::unique_ptr<TCalibrationTime>> Parse(std::string_view text,
                                                         bool numberLines) const;
};

} // namespace zelk
