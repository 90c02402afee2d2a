// Opening a data file: routing by the file name's extension to its reader,
// the small drivers that wrap each reader in a progress window, the pre-scan
// of a text data file's header and the data-type question. Every reader
// catches its own failures, shows them and answers false; nothing here raises
// to the caller of OpenDataFile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/TInputFile.h"
#include "core/ZelkUtils_NV.h"
#include "datafiles/MDataFileInfo.h"

namespace zelk {

class ITreeViewForm;
class TSequenceList;

// The user declined a question; not shown.
class EAbort : public Exception {
public:
    explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

class EInvalidArgument : public Exception {
public:
    explicit EInvalidArgument(std::string message) : Exception(std::move(message)) {}
};

// The readers OpenDataFile routes to. Each shows its own failure and answers
// whether the file was read and the active data set was built.
struct TDataFileReaders {
    std::function<bool(const std::string& fileName)> ReadDataSessionFile;
    std::function<bool(const std::string& fileName)> OpenTreeSessionFile;
    std::function<bool(const std::string& fileName)> OpenAlignSessionFile;
    std::function<bool(const std::string& fileName, bool withViews)> OpenFastaDataFile;
    std::function<bool(const std::string& fileName, bool withViews)> OpenNexusDataFile;
    std::function<bool(const std::string& fileName, bool withViews)> ReadZelkTextDataFile;
};

// The system's readers. Each first checks the file as every file is checked
// (CheckDataFileBeforeReading); those not built yet then answer with a shown
// "... not available yet" failure.
const TDataFileReaders& DefaultDataFileReaders();

// The checks of every data file before any reader or question (OpenInputFile
// of core/TInputFile: a regular file only; for text, UTF-16 refused): false
// after showing what is wrong.
bool CheckDataFileBeforeReading(const std::string& fileName, TInputFileKind kind);

// Opens a data file by its extension; on success records it as the main
// window's data file (and, outside the prototyper, makes its folder the
// current one). The second argument is not used. While one open runs, another
// (asked for from an event its progress let run) is refused with
// OpenWhileOpeningMessage.
inline constexpr const char* OpenWhileOpeningMessage =
    "A data file is being opened. Wait until it has been read before opening another.";
bool OpenDataFile(const std::string& fileName, bool unused, bool withViews);
bool OpenDataFile(const std::string& fileName, bool unused, bool withViews,
                  const TDataFileReaders& readers);

// The text data format road: the data-type decision, then the sequence or
// distance reader.
bool ReadZelkTextDataFile(const std::string& fileName, bool withViews);
bool OpenFastaDataFile(const std::string& fileName, bool withViews);
bool OpenNexusDataFile(const std::string& fileName, bool withViews);
bool OpenAlignSessionFile(const std::string& fileName);
bool ReadDataSessionFile(const std::string& fileName);

// The file's format and what its header (or the user) says of its data.
// Raises EAbort when the data-type question is declined, Exception otherwise.
std::unique_ptr<TDataFileInfo> GetDataFileInfo(const std::string& fileName);

// Reads a text data file's header Format statement for the data type and the
// three symbols, within the first HeaderScanLimit bytes: only the "!Format"
// lines and their key=value words, whatever else in the header is wrong.
// Found when the statement ends and declares the data type. A file that is
// not a regular file declares nothing. Defaults: "nil" (not declared), ".",
// "?", "-".
inline constexpr std::size_t HeaderScanLimit = 1 << 20;
void ScanTextDataHeader(const std::string& fileName, std::string& dataType, std::string& identical,
                        std::string& missing, std::string& gap, bool& found);

// The reader drivers of the text data format.
bool ReadTextSeqDataFile(const std::string& fileName, bool useGiven, TSnTokenCode dataType,
                         TSnTokenCode dataFormat, char missing, char identical, char gap,
                         bool withViews);
bool ReadTextDistDataFile(const std::string& fileName, bool useGiven, TSnTokenCode dataType,
                          TSnTokenCode dataFormat);
// The sequence readers for a caller that keeps the sequences itself (the
// alignment driver): the data-type decision of GetDataFileInfo, then the
// text-format or the FASTA reader without a store, so the active data stay
// as they are. A new list of the names (with their groups) and sequences,
// its title and its nucleotide and coding flags. Raises what failed: EAbort
// when the data-type question was declined, a parse error naming its line,
// NotSequenceDataMessage for data of another kind.
std::unique_ptr<TSequenceList> ReadTextSeqDataAsList(const std::string& fileName);
std::unique_ptr<TSequenceList> ReadFastaDataAsList(const std::string& fileName);

// The mutation reader's driver (no file kind is routed to it): false without
// a message when the header declares no format.
bool ReadTextMutationDataFile(const std::string& fileName);

// Readers of data kinds the system does not read yet; nothing routes a file
// to them. The genotype-frequency reader shows "Not yet implemented" and
// answers false; the allele-frequency and microsatellite readers raise
// (silently) code 4514 "Selected option is not yet activated.".
bool ReadGenotypeFreqDataFile(const std::string& fileName);
bool ReadAlleleFreqDataFile(const std::string& fileName);
bool ReadMicrosatDataFile(const std::string& fileName);

// A new tree viewer for a tree session (the file itself is not read in this
// edition), owned by the application; null (after showing why) on failure.
ITreeViewForm* OpenTreeSessionFile(const std::string& fileName);

} // namespace zelk
