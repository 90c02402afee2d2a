// Shared helpers of the aligner tests: running the thread on lines in the
// calling thread and reading the committed fixtures (FASTA, settings).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/MAlnPairwise.h"
#include "alignment/MClustalW.h"
#include "tests/support/FixtureFiles.h"

namespace zelk::test {

// Runs the whole pipeline on lines (aligned in place); false when it gave no
// result.
inline bool RunAligner(TClustalWThread& thread, std::vector<std::string>& lines) {
    thread.SetSequences(lines);
    return thread.RunPipeline();
}

// A FASTA file's names and sequences.
using TFasta = zelk::testing::TFastaRecords;

inline TFasta ReadFasta(const std::filesystem::path& path) {
    return zelk::testing::ReadFastaFixture(path);
}

inline std::map<std::string, std::string> ReadSettings(const std::filesystem::path& path) {
    std::map<std::string, std::string> s;
    std::ifstream in(path);
    std::string key, value;
    while (in >> key >> value)
        s[key] = value;
    return s;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A square matrix file in clustalw's layout ('#' comments, the letters, one
// row per letter) as a user matrix; the stop letter '*' is left out.
inline TUserMatrix ReadUserMatrix(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> letters;
    std::map<std::string, std::map<std::string, std::int32_t>> rows;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        if (letters.empty()) {
            for (std::string w; words >> w;)
                letters.push_back(w);
            continue;
        }
        std::string row;
        words >> row;
        for (const std::string& column : letters)
            words >> rows[row][column];
    }
    TUserMatrix m;
    for (const std::string& letter : letters)
        if (letter != "*")
            m.Letters += letter;
    for (std::size_t i = 0; i < m.Letters.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j)
            m.Packed.push_back(rows[m.Letters.substr(i, 1)][m.Letters.substr(j, 1)]);
    return m;
}

// The settings of a case; dir holds the files the settings name.
inline TAlnSettings SettingsOf(const std::map<std::string, std::string>& s,
                               const std::filesystem::path& dir = {}) {
    TAlnSettings c;
    const auto num = [&](const char* key, double fallback) {
        const auto it = s.find(key);
        return it == s.end() ? fallback : std::stod(it->second);
    };
    const auto flag = [&](const char* key, bool fallback) {
        const auto it = s.find(key);
        return it == s.end() ? fallback : it->second == "1";
    };
    c.IsDNA = flag("IsDNA", false);
    const std::string pm = s.count("ProteinMatrix") ? s.at("ProteinMatrix") : "gonnet";
    c.ProteinMatrix = pm == "blosum"   ? TProteinMatrix::blosum
                      : pm == "pam"    ? TProteinMatrix::pam
                      : pm == "gonnet" ? TProteinMatrix::gonnet
                                       : TProteinMatrix::identity;
    const std::string dm = s.count("DNAMatrix") ? s.at("DNAMatrix") : "iub";
    c.DNAMatrix = dm == "iub" ? TDNAMatrix::iub : TDNAMatrix::clustalw;
    c.ProteinPWGapOpenPenalty = num("ProteinPWGapOpenPenalty", 10.0);
    c.ProteinPWGapExtendPenalty = num("ProteinPWGapExtendPenalty", 0.1);
    c.ProteinGapOpenPenalty = num("ProteinGapOpenPenalty", 10.0);
    c.ProteinGapExtendPenalty = num("ProteinGapExtendPenalty", 0.2);
    c.DNAPWGapOpenPenalty = num("DNAPWGapOpenPenalty", 15.0);
    c.DNAPWGapExtendPenalty = num("DNAPWGapExtendPenalty", 6.66);
    c.DNAGapOpenPenalty = num("DNAGapOpenPenalty", 15.0);
    c.DNAGapExtendPenalty = num("DNAGapExtendPenalty", 6.66);
    c.TransitionWeight = num("TransitionWeight", 0.5);
    c.DivergentCutoff = static_cast<std::int32_t>(num("DivergentCutoff", 30));
    c.GapSeparationDistance = static_cast<std::int32_t>(num("GapSeparationDistance", 4));
    c.UseNegativeMatrix = flag("UseNegativeMatrix", false);
    c.ResidueSpecificPenalty = flag("ResidueSpecificPenalty", true);
    c.HydrophilicPenalty = flag("HydrophilicPenalty", true);
    c.EndGapSeparation = flag("EndGapSeparation", false);
    c.ResetGaps = flag("ResetGaps", true);
    if (const auto it = s.find("UserMatrix"); it != s.end())
        c.UserProteinMatrix = c.UserPWProteinMatrix = ReadUserMatrix(dir / it->second);
    return c;
}

// The component's cleaning of the lines before a run.
inline std::vector<std::string> Cleaned(const TAlnSettings& c, std::vector<std::string> lines) {
    const char* letters = c.IsDNA ? CleanNucleotideLetters : CleanProteinLetters;
    for (std::string& line : lines) {
        if (c.ResetGaps)
            line.erase(std::remove(line.begin(), line.end(), '-'), line.end());
        for (char& ch : line)
            if (ch != '-' &&
                std::strchr(letters, std::toupper(static_cast<unsigned char>(ch))) == nullptr)
                ch = c.IsDNA ? 'N' : 'X';
    }
    return lines;
}

// The pairwise phase alone on a file's sequences after the component's
// cleaning: the distances are in Thread->DistMatrix (false: no distances).
struct TPairwiseRun {
    std::vector<std::string> Lines;
    std::unique_ptr<TClustalWThread> Thread;
    bool Done = false;
    // The distance rows 0..n-1, as the guide tree reads them.
    std::vector<std::vector<double>> Distances() const {
        std::vector<std::vector<double>> d(static_cast<std::size_t>(Thread->NumSeqs));
        for (std::int32_t i = 0; i < Thread->NumSeqs; ++i)
            d[static_cast<std::size_t>(i)].assign(Thread->DistMatrix[i],
                                                  Thread->DistMatrix[i] + Thread->NumSeqs);
        return d;
    }
};

inline std::unique_ptr<TPairwiseRun> RunPairwise(const TAlnSettings& c, const TFasta& input) {
    auto run = std::make_unique<TPairwiseRun>();
    run->Lines = Cleaned(c, input.Seqs);
    run->Thread = std::make_unique<TClustalWThread>(c);
    TClustalWThread& t = *run->Thread;
    t.SetSequences(run->Lines);
    t.PWGapOpen = static_cast<float>(t.IsDNA ? c.DNAPWGapOpenPenalty : c.ProteinPWGapOpenPenalty);
    t.PWGapExtend =
        static_cast<float>(t.IsDNA ? c.DNAPWGapExtendPenalty : c.ProteinPWGapExtendPenalty);
    run->Done = PairwiseAlign(t, 0, t.NumSeqs, 0, t.NumSeqs) == 1;
    return run;
}

// A clustalw tree file of sequences named s1..sn as the guide-tree text has
// it: without blanks and without the names' 's'.
inline std::string TreeFileText(const std::filesystem::path& path) {
    std::string text;
    for (const char ch : ReadText(path))
        if (!std::isspace(static_cast<unsigned char>(ch)) && ch != 's')
            text.push_back(ch);
    return text;
}

// The component's aligned lines of a file's sequences under the settings,
// as clustalw's command line runs (a too-divergent set is aligned on); false
// when the run gave no result.
inline bool AlignAsClustalw(const TAlnSettings& settings, const TFasta& input,
                            std::vector<std::string>& aligned) {
    TAlnUserSeam seam;
    seam.AskAbortIgnore = [](const std::string&) { return true; };
    TClustalW c(seam);
    c.SetShowProgress(false);
    c.Settings = settings;
    c.SetSequences(input.Seqs);
    c.SetNames(input.Names);
    c.Align();
    c.WaitForRun();
    aligned = c.SeqList();
    return c.Succeeded();
}

// Encoded rows of a profile ('-' as the aligner's gap), closed with EndOfRow.
inline TCodeRow ProfileRow(const std::string& text) {
    TCodeRow r;
    for (const char c : text)
        r.push_back(c == '-' ? static_cast<std::uint8_t>(GapCode1) : ResidueCode(c));
    r.push_back(EndOfRow);
    return r;
}

} // namespace zelk::test
