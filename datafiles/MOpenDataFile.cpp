#include "datafiles/MOpenDataFile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "core/MDataWindows.h"
#include "core/MInputDataOptionsDlg.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MAlignSession.h"
#include "datafiles/MDataSession.h"
#include "datafiles/MFastaFile.h"
#include "datafiles/MTokenizer.h"
#include "datafiles/NexusFile.h"

namespace zelk {

namespace {

constexpr const char* FastaExtensions = "*.fas;*.fst;*.fta;*.fsa;*.fasta;*.fsta;*.faa";
constexpr const char* NexusExtensions = "*.nexus;*.nex;*.nexorg";

// The extension with its dot, as written; empty when the last path part has
// no dot or nothing follows it.
std::string FileExtension(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == fileName.size())
        return {};
    return fileName.substr(dot);
}

// The extension (lower case) is one of the list's or a leading part of one.
bool ExtensionInList(const std::string& lowerExt, const std::string& list) {
    return !lowerExt.empty() && list.find(lowerExt) != std::string::npos;
}

// A reader that does not exist yet: a shown failure naming the kind of file.
bool ReaderNotAvailable(const std::string& kind) {
    ShowErrorMessage(Exception("Opening " + kind + " is not available yet."));
    return false;
}

// A data kind the system cannot read yet: code 4514, raised silently.
[[noreturn]] void RaiseNotYetActivated() {
    RaiseErrorMessage(HC_Option_Not_Available, "Selected option is not yet activated.", true);
}

} // namespace

bool CheckDataFileBeforeReading(const std::string& fileName, TInputFileKind kind) {
    try {
        OpenInputFile(fileName, kind);
        return true;
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    }
    return false;
}

const TDataFileReaders& DefaultDataFileReaders() {
    // Every road starts with the checks every file needs, so no reader (and
    // no reader added later) can skip them.
    static const TDataFileReaders readers{
        [](const std::string& f) {
            return CheckDataFileBeforeReading(f, ifBinary) && ReadDataSessionFile(f);
        },
        // Tree sessions are not read yet: a tree window over an unread file
        // would report success without data.
        [](const std::string& f) {
            return CheckDataFileBeforeReading(f, ifBinary) &&
                   ReaderNotAvailable("tree session files");
        },
        [](const std::string& f) {
            return CheckDataFileBeforeReading(f, ifBinary) && OpenAlignSessionFile(f);
        },
        [](const std::string& f, bool v) {
            return CheckDataFileBeforeReading(f, ifText) && OpenFastaDataFile(f, v);
        },
        [](const std::string& f, bool v) {
            return CheckDataFileBeforeReading(f, ifText) && OpenNexusDataFile(f, v);
        },
        [](const std::string& f, bool v) {
            return CheckDataFileBeforeReading(f, ifText) && ReadZelkTextDataFile(f, v);
        },
    };
    return readers;
}

bool OpenDataFile(const std::string& fileName, bool unused, bool withViews) {
    return OpenDataFile(fileName, unused, withViews, DefaultDataFileReaders());
}

bool OpenDataFile(const std::string& fileName, bool, bool withViews,
                  const TDataFileReaders& readers) {
    // The progress of a read lets pending events run; an open asked for from
    // one of them would replace the data the running read is building.
    static bool opening = false;
    if (opening) {
        ShowErrorMessage(Exception(OpenWhileOpeningMessage));
        return false;
    }
    struct TOpening {
        bool& Flag;
        explicit TOpening(bool& flag) : Flag(flag) { Flag = true; }
        ~TOpening() { Flag = false; }
        TOpening(const TOpening&) = delete;
        TOpening& operator=(const TOpening&) = delete;
    } guard(opening);
    const std::string ext = LowerCase(FileExtension(fileName), crLocale);
    bool ok = false;
    if (ext == ".zdsx")
        ok = readers.ReadDataSessionFile(fileName);
    else if (ext == ".zts")
        ok = readers.OpenTreeSessionFile(fileName);
    else if (ext == ".zas")
        ok = readers.OpenAlignSessionFile(fileName);
    else if (ExtensionInList(ext, FastaExtensions))
        ok = readers.OpenFastaDataFile(fileName, withViews);
    else if (ExtensionInList(ext, NexusExtensions))
        ok = readers.OpenNexusDataFile(fileName, withViews);
    else
        ok = readers.ReadZelkTextDataFile(fileName, withViews);
    if (!ok)
        return false;
    MainWindowState().SetDataFileName(fileName);
    if constexpr (!IsPrototyper) {
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::current_path(folder, ec);
        MainWindowState().SetDataFileName(fileName);
    }
    return true;
}

namespace {

// The lines of a header prefix, split at CR, LF and CR LF. A line the prefix
// cuts off (unless the file ends there) and every line after one the reader
// would refuse as too long are not given.
std::vector<std::string_view> HeaderLines(std::string_view prefix, bool wholeFile) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] != '\r' && prefix[i] != '\n')
            continue;
        if (i - start >= TTokenizer::BufferSize)
            return lines;
        lines.push_back(prefix.substr(start, i - start));
        if (prefix[i] == '\r' && i + 1 < prefix.size() && prefix[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (wholeFile && start < prefix.size() && prefix.size() - start < TTokenizer::BufferSize)
        lines.push_back(prefix.substr(start));
    return lines;
}

} // namespace

void ScanTextDataHeader(const std::string& fileName, std::string& dataType, std::string& identical,
                        std::string& missing, std::string& gap, bool& found) {
    dataType = "nil";
    identical.assign(1, '.');
    missing.assign(1, '?');
    gap.assign(1, '-');
    found = false;
    // The header lies in a bounded prefix of a regular file; no file costs
    // more than the prefix, and a file that cannot be read declares nothing.
    // Read piece by piece, so a small file costs its own size.
    std::string prefix;
    bool wholeFile = false;
    try {
        const std::unique_ptr<std::istream> in = OpenInputFile(fileName, ifText);
        std::array<char, 1 << 16> piece;
        while (prefix.size() < HeaderScanLimit && *in) {
            in->read(piece.data(), static_cast<std::streamsize>(
                                       std::min(piece.size(), HeaderScanLimit - prefix.size())));
            prefix.append(piece.data(), static_cast<std::size_t>(in->gcount()));
        }
        wholeFile = in->peek() == std::char_traits<char>::eof();
    } catch (const Exception&) {
        return;
    }
    // Only the Format lines and their key=value words are read, so whatever
    // else is wrong in the header is left for the reader to name.
    const std::vector<std::string_view> lines = HeaderLines(prefix, wholeFile);
    const auto firstChar = [](const std::string& value, std::string& symbol) {
        if (!value.empty())
            symbol = value.substr(0, 1);
    };
    for (std::size_t at = 0; at < lines.size() && !found; ++at) {
        if (!StartsWithText(LowerCase(Trim(lines[at]), crLocale), "!format"))
            continue;
        bool closed = false;
        for (; at < lines.size() && !closed; ++at) {
            for (const std::string& word : SplitToNewList(lines[at])) {
                const std::size_t eq = word.find('=');
                if (eq == std::string::npos)
                    continue;
                const std::string key = LowerCase(word.substr(0, eq), crLocale);
                std::string value = word.substr(eq + 1);
                value = value.substr(0, value.find(';'));
                if (key == "indel")
                    firstChar(value, gap);
                else if (key == "missing")
                    firstChar(value, missing);
                else if (key == "identical" || key == "matchchar")
                    firstChar(value, identical);
                else if (key == "datatype")
                    dataType = value;
            }
            const std::string_view line = lines[at];
            const std::size_t last = line.find_last_not_of(" \t");
            closed = last != std::string_view::npos && line[last] == ';';
        }
        --at;
        found = closed && dataType != "nil";
    }
}

std::unique_ptr<TDataFileInfo> GetDataFileInfo(const std::string& fileName) {
    try {
        // Nothing is asked about a file that cannot be opened or read.
        OpenInputFile(fileName, ifText);
        auto info = std::make_unique<TDataFileInfo>(fileName);
        auto askDataType = [&]() {
            TInputDataOptionsDlg dlg;
            if (dlg.ShowModal() != mrOK)
                throw EAbort("User aborted processing of input data");
            info->SetDataType(dlg.DataType());
            info->SetMissingSymbol(dlg.MissingSym());
            info->SetIdenticalSymbol(dlg.IdenticalSym());
            info->SetGapSymbol(dlg.GapSym());
            info->SetAnsweredByUser(true);
        };
        switch (info->FileFormat()) {
        case dfZlk: {
            std::string dataType, identical, missing, gap;
            bool found = false;
            ScanTextDataHeader(fileName, dataType, identical, missing, gap, found);
            if (found) {
                info->SetDataType(DataTypeFromCaption(dataType));
                info->SetMissingSymbol(missing.at(0));
                info->SetIdenticalSymbol(identical.at(0));
                info->SetGapSymbol(gap.at(0));
                info->SetAnsweredByUser(false);
            } else {
                askDataType();
            }
            break;
        }
        case dfFasta:
            askDataType();
            break;
        case dfNexus:
            break;
        default:
            throw EInvalidArgument("Invalid data file format specified");
        }
        return info;
    } catch (const EAbort& e) {
        throw EAbort(e.Message());
    } catch (const Exception& e) {
        throw Exception(e.Message());
    } catch (const std::exception& e) {
        throw Exception(e.what());
    }
}

bool ReadZelkTextDataFile(const std::string& fileName, bool withViews) {
    std::unique_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfo(fileName);
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    try {
        const TSnTokenCode dataType = info->DataType();
        if (dataType < snNucleotide || dataType > snRAPD)
            throw Exception("ZELK failed to parse the input data file because it did not "
                            "determine the data type correctly");
        if (dataType == snNucleotide || dataType == snProtein)
            return ReadTextSeqDataFile(fileName, true, dataType, info->DataFormat(),
                                       info->MissingSymbol(), info->IdenticalSymbol(),
                                       info->GapSymbol(), withViews);
        if (dataType == snDistance)
            return ReadTextDistDataFile(fileName, true, snDistance, info->DataFormat());
        RaiseNotYetActivated();
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(Exception(e.what()));
    }
    return false;
}

// The data-type question, then the reader; the info's failures are shown.
template <class TReader>
bool ReadWithDataFileInfo(const std::string& fileName, bool withViews, TReader read) {
    std::unique_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfo(fileName);
    } catch (const EAbort&) {
        return false;
    } catch (const Exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    return read(*info, withViews);
}

bool OpenFastaDataFile(const std::string& fileName, bool withViews) {
    return ReadWithDataFileInfo(fileName, withViews, ReadFastaDataFile);
}

bool OpenNexusDataFile(const std::string& fileName, bool withViews) {
    return ReadWithDataFileInfo(fileName, withViews, ReadNexusDataFile);
}

bool OpenAlignSessionFile(const std::string& fileName) {
    TRuntimeProgress progress;
    try {
        progress.SetCaption(ZelkShortVersion() + ": Reading Input Data File");
        progress.AddRunStatusInfo("Data file", fileName);
        progress.AddRunStatusInfo("Status", "Reading session data");
        progress.ShowAnalysisOptions();
        progress.Show();
        progress.ProcessMessages();
        const bool ok = ReadAlignSessionFile(fileName, progress);
        progress.ProcessMessages();
        progress.Hide();
        return ok;
    } catch (const std::exception& e) {
        progress.Hide();
        OpenFileInEditorAt(fileName, 0, 0);
        const auto* ex = dynamic_cast<const Exception*>(&e);
        ShowErrorMessage(ex ? *ex : Exception(e.what()));
    }
    return false;
}

bool ReadDataSessionFile(const std::string& fileName) {
    return ReadDataSessionFile(fileName, nullptr);
}

bool ReadGenotypeFreqDataFile(const std::string&) {
    ZelkUI().ShowMessage("Not yet implemented");
    return false;
}

bool ReadAlleleFreqDataFile(const std::string&) {
    RaiseNotYetActivated();
}

bool ReadMicrosatDataFile(const std::string&) {
    RaiseNotYetActivated();
}

ITreeViewForm* OpenTreeSessionFile(const std::string&) {
    try {
        return DataWindowFactory().CreateTreeViewForm();
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(Exception(e.what()));
    }
    return nullptr;
}

} // namespace zelk
