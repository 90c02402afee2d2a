// The alignment driver's input files: the current list from a text data,
// FASTA or other program's file, read with the data files' readers into a
// list the driver owns, and the list written as text data or FASTA.
#include <filesystem>

#include "alignment/AlnTextFiles.h"
#include "alignment/MD_Align.h"
#include "core/KeywordConsts.h"
#include "core/MD_Sequences.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MFormatConvertToZelk.h"
#include "datafiles/MOpenDataFile.h"

namespace zelk {

namespace {

constexpr std::string_view NucleotideLetters = "ABCDGHKMRSTUVWY";
// Many letters belong to both alphabets. LooksLikeNucleotides tests the nucleotide letters first,
// so only those missing there, such as E, F or L, count as amino acids.
constexpr std::string_view AminoAcidLetters = "ACDEFGHIKLMNPQRSTVWY";

// More than nine nucleotide letters for each other amino-acid letter.
bool LooksLikeNucleotides(const TSequenceList& list) {
    std::int64_t nucleotides = 0, aminoAcids = 0;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        for (const char c : list.Items(i).NucSeq) {
            const char u = UpperChar(c);
            if (NucleotideLetters.find(u) != std::string_view::npos)
                ++nucleotides;
            else if (AminoAcidLetters.find(u) != std::string_view::npos)
                ++aminoAcids;
        }
    // With 100 nucleotide letters, 11 others still pass (99 < 100) but 12 do not (108). Gaps and
    // other signs count for neither side, and a list without letters gives false, so it is taken
    // as amino acids.
    return 9 * aminoAcids < nucleotides;
}

} // namespace

// The driver owns the list through FOwnList and works through SeqList. Both must change together,
// because the assignment destroys the list owned before and SeqList may still point to it.
void TD_Align::KeepList(std::unique_ptr<TSequenceList> list) {
    FOwnList = std::move(list);
    SeqList = FOwnList.get();
}

// Runs the given reader and keeps its list. The reader finishes before KeepList is called, so a
// failed read leaves the former list in use.
bool TD_Align::LoadList(const std::string& fileName, const std::string& failure,
                        std::unique_ptr<TSequenceList> (*read)(const std::string&)) {
    try {
        KeepList(read(fileName));
        return true;
    } catch (const EAbort&) {
        return false; // the user declined the data-type question
    } catch (const std::exception& e) {
        // An error with a text of its own is shown first and the general failure message follows;
        // an error without text gives only the latter.
        if (*e.what() != '\0')
            FUI.ShowMessage(e.what());
    }
    FUI.ShowMessage(failure);
    return false;
}

bool TD_Align::LoadZelkFile(const std::string& fileName) {
    return LoadList(fileName, "Failed to parse input ZELK file", &ReadTextSeqDataAsList);
}

bool TD_Align::LoadFastaFile(const std::string& fileName) {
    return LoadList(fileName, "Failed to parse input Fasta file", &ReadFastaDataAsList);
}

// Builds a list from the converter's "name=data" strings and keeps it only once it is complete, so
// on failure the driver's former list remains.
bool TD_Align::LoadForeignFile(const std::string& fileName, std::int32_t dataTypeHint) {
    try {
        TFormatConvertToZelk converter(fileName);
        converter.LoadInput();
        if (converter.Convert() == nullptr)
            return false; // the converter has shown why
        auto list = std::make_unique<TSequenceList>();
        for (const std::string& pair : converter.Pairs()) {
            // The first equals sign divides the two: "Mouse=ACGT" gives the name "Mouse" and the
            // data "ACGT". A later one would stay in the data.
            const std::size_t eq = pair.find('=');
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = pair.substr(0, eq);
            seq->NucSeq = pair.substr(eq + 1);
            list->Add(std::move(seq));
        }
        if (list->Count() == 0)
            return false;
        // Without a hint the letters decide, and data taken for nucleotides are marked as coding
        // too. With a hint, snCoding sets both flags, snNucleotide only IsNuc, and another type
        // neither.
        if (dataTypeHint == snNoToken) {
            list->IsNuc = LooksLikeNucleotides(*list);
            list->IsCoding = list->IsNuc;
        } else {
            list->IsNuc = dataTypeHint == snNucleotide || dataTypeHint == snCoding;
            list->IsCoding = dataTypeHint == snCoding;
        }
        KeepList(std::move(list));
        return true;
    } catch (const std::exception& e) {
        FUI.ShowMessage(e.what());
    }
    return false;
}

void TD_Align::WriteZelkTextFile(const TSequenceList& list, const std::string& fileName,
                                 const std::string& codeTableName) {
    const bool dna = list.IsNuc;
    std::string out = TextDataHeader(list.Title, dna, dna && list.IsCoding, codeTableName);
    const std::int32_t longest = list.MaxSeqLength();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TSequence& seq = list.Items(i);
        // A sequence starts with a line such as #Homo_sapiens "note", where the quoted part
        // appears only if there is information to write.
        out += Concat({"#", BlanksAsUnderscores(seq.SeqName)});
        if (!seq.SeqInfo.empty())
            out += Concat({" \"", seq.SeqInfo, "\""});
        out += "\n";
        AppendSixtyColumnLines(out, MissingAsQuestionMarks(seq.NucSeq, dna), longest);
    }
    WriteFileReplacing(fileName, out);
}

// Unlike the text data writer, it leaves names and data as they are and does not write SeqInfo.
void TD_Align::WriteFastaFile(const TSequenceList& list, const std::string& fileName) {
    std::string out;
    const std::int32_t longest = list.MaxSeqLength();
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        const TSequence& seq = list.Items(i);
        out += Concat({">", seq.SeqName, "\n"});
        AppendSixtyColumnLines(out, seq.NucSeq, longest);
    }
    WriteFileReplacing(fileName, out);
}

// The arguments count only when no driver exists yet; an existing one is returned with the list it
// already has. The reference is valid for as long as that driver stays the current one.
TD_Align& GetCurrentAlign(IZelkUI& ui, TSequenceList* list) {
    std::unique_ptr<TD_Align>& current = CurrentAlign();
    if (!current) {
        current = std::make_unique<TD_Align>(ui);
        current->SetSequenceList(list);
    }
    return *current;
}

// Refuses with false while a driver is current, before it looks at the file name. The data-type
// hint matters only for files that do not end in ".zlk".
bool OpenAlignmentInput(IZelkUI& ui, const std::string& fileName, std::int32_t dataTypeHint) {
    std::unique_ptr<TD_Align>& current = CurrentAlign();
    if (current)
        return false;
    const std::string ext = LowerCase(std::filesystem::path(fileName).extension().string());
    if (ext == ".zas")
        throw Exception("PROGRAMING ERROR: This function should not be used to re-load an "
                        "Alignment Session file");
    // The new driver is built aside and becomes current only after a successful read, so a failure
    // leaves no half-filled driver behind.
    auto driver = std::make_unique<TD_Align>(ui);
    const bool read = ext == ".zlk" ? driver->LoadZelkFile(fileName)
                                    : driver->LoadForeignFile(fileName, dataTypeHint);
    if (read)
        current = std::move(driver);
    return read;
}

} // namespace zelk
