// The Newick writers, the tree export and the list dump of TTreeList.
#include <charconv>
#include <cmath>
#include <sstream>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/ZelkVerConsts.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// A taxon name as Newick: quoted (quotes doubled) when it holds a character
// that means something in Newick, else with blanks as '_'.
std::string NewickName(const std::string& name) {
    // Blanks and underscores must stay distinct: "Homo sapiens" becomes Homo_sapiens, while a name
    // that already holds '_' is quoted, since Newick readers take an unquoted '_' for a blank.
    std::string s = Trim(name);
    if (s.find_first_of("():;'_,[]") != std::string::npos)
        return SingleQuoted(s);
    for (char& c : s)
        if (c == ' ')
            c = '_';
    return s;
}

// Fixed notation with the decimals and ',' between thousands: 1,234.5.
std::string GroupedFixed(double value, std::int32_t decimals) {
    std::string text = FloatToStrWidth(value, 0, decimals);
    // Skipping the sign keeps -123.5 from becoming -,123.5.
    const std::size_t start = text[0] == '-' ? 1 : 0;
    std::size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    // Working from the right leaves the positions still to be visited unchanged. For 1234567.5,
    // end is 7: a comma goes in at 4, then at 1, giving 1,234,567.5.
    for (std::size_t at = end; at > start + 3; at -= 3)
        text.insert(at - 3, 1, ',');
    return text;
}

// The export's companion text file: every ".nwk" of the file name (not of
// its folders) replaced by ".txt", or ".txt" appended when there is none.
std::string CompanionName(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name = fileName;
    bool replaced = false;
    // The search starts after the last '/', so "runs.nwk/a.nwk" gives "runs.nwk/a.txt". Both
    // extensions have four characters, so at + 4 lands just past the replacement.
    for (std::size_t at = name.find(".nwk", start); at != std::string::npos;
         at = name.find(".nwk", at + 4)) {
        name.replace(at, 4, ".txt");
        replaced = true;
    }
    return replaced ? name : name + ".txt";
}

std::string BoolText(bool b) {
    return b ? "True" : "False";
}

// Builds the Newick text of one tree. Text decides how the top level looks and Clade writes
// everything below it, both appending to FOut. The list and the tree are held by reference and
// must outlive the writer.
class TNewickWriter {
public:
    TNewickWriter(const TTreeList& list, const TTreeData& tree, bool withBLen, bool withStats,
                  double cutoff, bool withLabels)
        : FList(list), FTree(tree), FN(tree.NoOfOTUs()), FBLen(withBLen), FStats(withStats),
          FCutoff(cutoff), FLabels(withLabels) {}

    std::string Text() {
        const std::int32_t root = FTree.FindRoot();
        // Nodes are numbered with the taxa first, 0 to FN - 1, and the internal nodes from FN on,
        // while GetNode counts internal nodes from 0; hence the subtraction.
        const TNodePair r = FTree.GetNode(root - FN);
        const std::int32_t d1 = r.des1, d2 = r.des2;
        FOut.assign(1, '(');
        // A rooted tree, or one of two taxa, keeps its two-way top. Otherwise the root is only a
        // point on a branch: a child of it is opened so that the top has three parts, as in
        // (A,B,C); and the root's two branches are written as one summed length.
        if (FList.isRooted || (d1 < FN && d2 < FN)) {
            Clade(root);
        } else if (d1 < FN) {
            FOut += Name(d1);
            if (FBLen)
                FOut += Concat({":", Length(FTree.GetBLen(d1) + FTree.GetBLen(d2))});
            FOut += ",";
            Clade(d2);
        } else if (d2 < FN) {
            Clade(d1);
            FOut += Concat({",", Name(d2)});
            if (FBLen)
                FOut += Concat({":", Length(FTree.GetBLen(d1) + FTree.GetBLen(d2))});
        } else {
            Clade(d1);
            // With both children internal, d1 is opened and d2 keeps its parentheses and the
            // joined branch. If d2 falls below the cutoff it is opened too. The 1e-12 keeps a
            // value that equals the cutoff except for rounding.
            if (FTree.GetStats(d2) + 1e-12 < FCutoff) {
                FOut += ",";
                Clade(d2);
            } else {
                FOut += ",(";
                Clade(d2);
                FOut += ")";
                if (FStats)
                    FOut += Statistic(FTree.GetStats(d2), 1e-12);
                if (FBLen)
                    FOut += Concat({":", Length(FTree.GetBLen(d1) + FTree.GetBLen(d2))});
            }
        }
        return FOut + ");";
    }

private:
    std::string Name(std::int32_t k) const { return NewickName(FList.GetOTUName(k)); }

    static std::string Length(double x) { return FloatToStrWidth(x, 0, 8); }

    std::string Statistic(double x, double nudge) const {
        // With a nonzero MaxStats the value is written as a share of it, so 95 of 100 gives 0.95.
        // Testing against 1e-12 also avoids dividing by zero.
        if (std::fabs(FList.MaxStats) >= 1e-12)
            return FloatToStrWidth(x / FList.MaxStats, 0, 4);
        // The nudge makes up for rounding before the fraction is cut off: 2.9999999999999996
        // becomes 3, not 2.
        const double whole = std::trunc(x + nudge);
        // Converting a double outside the 64-bit range is undefined, so the limit sits just under
        // 2^63, about 9.22e18.
        if (std::fabs(whole) < 9.2e18)
            return std::to_string(static_cast<std::int64_t>(whole));
        // Beyond the 64-bit integers: the same whole number, written out.
        char digits[400];
        // The largest double has 309 digits before the point, so 400 characters are enough.
        // to_chars adds no terminator, which is why the string is built from the two pointers.
        const auto end =
            std::to_chars(digits, digits + sizeof digits, whole, std::chars_format::fixed, 0);
        return std::string(digits, end.ptr);
    }

    // The children of internal node x, written without its own parentheses.
    // Iterative, so a deep tree cannot exhaust the stack.
    void Clade(std::int32_t x) {
        struct TItem {
            std::int32_t Node; // -1: write Text
            std::string Text;
        };
        std::vector<TItem> work;
        // The last item pushed is handled first, so des2, the comma and des1 go on in reverse to
        // come out as des1,des2.
        auto pushChildren = [&](std::int32_t node) {
            const TNodePair p = FTree.GetNode(node - FN);
            work.push_back({p.des2, {}});
            work.push_back({-1, ","});
            work.push_back({p.des1, {}});
        };
        pushChildren(x);
        while (!work.empty()) {
            TItem item = std::move(work.back());
            work.pop_back();
            if (item.Node < 0) {
                FOut += item.Text;
                continue;
            }
            const std::int32_t ch = item.Node;
            // A branch below the cutoff is collapsed; the tolerance matches the one used for the
            // root's children in Text.
            const bool kept = FCutoff <= FTree.GetStats(ch) + 1e-12;
            std::string suffix;
            if (kept) {
                if (FStats && ch >= FN)
                    suffix += Statistic(FTree.GetStats(ch), 1e-13);
                if (FBLen)
                    suffix += Concat({":", Length(FTree.GetBLen(ch))});
            }
            if (ch < FN) {
                FOut += Name(ch) + suffix;
            } else if (!kept) {
                // Without parentheses the children take the collapsed node's place in its parent's
                // list: with cutoff 50, ((A,B)40,C) comes out as (A,B,C).
                pushChildren(ch);
            } else {
                std::string close = ")";
                if (FLabels) {
                    const std::string label = Trim(FList.GetInternalNodeLabel(ch - FN));
                    if (!label.empty())
                        close += SingleQuoted(label);
                }
                FOut += "(";
                // The closing text goes on the stack before the children, so it is written only
                // after the whole subtree.
                work.push_back({-1, close + suffix});
                pushChildren(ch);
            }
        }
    }

    const TTreeList& FList;
    const TTreeData& FTree;
    const std::int32_t FN;
    const bool FBLen, FStats;
    const double FCutoff;
    const bool FLabels;
    std::string FOut;
};

} // namespace

// An empty string is the one failure signal, for a bad index, a malformed tree or an exception;
// the callers below test for it.
std::string TTreeList::NewickText(std::int32_t treeIndex, bool withBLen, bool withStats,
                                  double cutoff, bool withLabels) const {
    try {
        if (treeIndex < 0 || treeIndex >= NoOfTrees())
            return {};
        const TTreeData& tree = Items(treeIndex);
        // The writer follows child numbers without checking them, so a malformed tree must be
        // turned away here.
        if (!tree.IsWellFormed())
            return {};
        // Asking for lengths or statistics is not enough: the list must have them, and lengths are
        // left out when SBL() is not above 1e-13.
        const bool lengths = withBLen && isBLen() && tree.SBL() > 1e-13;
        const bool stats = withStats && isStats();
        return TNewickWriter(*this, tree, lengths, stats, cutoff, withLabels).Text();
    } catch (const std::exception&) {
        return {};
    }
}

std::string TTreeList::OutputNewickTree(std::int32_t treeIndex, bool withBLen, bool withStats,
                                        double cutoff) const {
    return NewickText(treeIndex, withBLen, withStats, cutoff, true);
}

std::string TTreeList::OutputPlainNewickTree(std::int32_t treeIndex, bool withBLen, bool withStats,
                                             double cutoff) const {
    return NewickText(treeIndex, withBLen, withStats, cutoff, false);
}

bool TTreeList::WriteNewickTreeToText(std::ostream& out, std::int32_t treeIndex, bool withBLen,
                                      bool withStats, double cutoff) const {
    const std::string text = OutputNewickTree(treeIndex, withBLen, withStats, cutoff);
    out << text << '\n';
    // The stream is tested after writing, so a failed write gives false, as does a tree without
    // text.
    return !text.empty() && static_cast<bool>(out);
}

bool TTreeList::ExportTreeToFile(const std::string& fileName, std::int32_t treeIndex, bool withBLen,
                                 bool withStats, double cutoff) const {
    try {
        const std::string text = OutputNewickTree(treeIndex, withBLen, withStats, cutoff);
        // Leaving before the write keeps an existing file untouched when the tree has no text.
        if (text.empty())
            return false;
        WriteFileReplacing(fileName, text + "\n");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TTreeList::ExportTreesToFile(const std::string& fileName, bool withBLen, bool withStats,
                                  double cutoff, std::int32_t maxTrees, bool extras) const {
    try {
        // maxTrees counts only with extras and when it lies between 1 and NoOfTrees() - 1;
        // otherwise the whole list is taken.
        const std::int32_t count =
            extras && maxTrees > 0 && maxTrees < NoOfTrees() ? maxTrees : NoOfTrees();
        std::string content, lengths;
        bool last = false;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string text = OutputNewickTree(i, withBLen, withStats, cutoff);
            last = !text.empty();
            // The first tree without text ends the loop; the trees before it are still written to
            // the file.
            if (!last)
                break;
            content += text + "\n";
            // One line per exported tree, in the same order, so line n of the companion file
            // belongs to tree n.
            lengths += GroupedFixed(Items(i).SBL(), 12) + "\n";
        }
        WriteFileReplacing(fileName, content);
        if (!extras)
            return last;
        WriteFileReplacing(CompanionName(fileName), lengths);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> TTreeList::StateToStringList() const {
    std::vector<std::string> lines;
    lines.push_back("\tInfo");
    lines.push_back("[isRooted]=" + BoolText(isRooted));
    lines.push_back("[isBLen]=" + BoolText(isBLen()));
    lines.push_back("[isSE]=" + BoolText(isSE()));
    lines.push_back("[isStats]=" + BoolText(isStats()));
    lines.push_back("[NoOfTrees]=" + std::to_string(NoOfTrees()));
    lines.push_back("[NoOfOTUs]=" + std::to_string(NoOfOTUs()));
    lines.push_back("[ValueName]=" + ValueName);
    lines.push_back("[Value2Name]=" + Value2Name);
    lines.push_back("[FreqName]=" + FreqName);
    lines.push_back("[StatsName]=" + StatsName);
    lines.push_back("[MaxStats]=" + FloatToStrWidth(MaxStats, 0, 5));
    lines.push_back("[TotalFrequency]=" + FloatToStrWidth(TotalFrequency(), 0, 5));
    lines.push_back(" ");
    lines.push_back("\tTrees");
    for (std::int32_t i = 0; i < NoOfTrees(); ++i) {
        lines.push_back("[TreeData:[=" + std::to_string(i) + "]");
        // The returned vector lives until the loop ends, so its lines can be moved out instead of
        // copied.
        for (std::string& line : Items(i).StateToStringList(""))
            lines.push_back(std::move(line));
    }
    lines.push_back(" ");
    lines.push_back("\tOTUNames");
    for (std::size_t k = 0; k < OTUNames.size(); ++k)
        lines.push_back(std::to_string(k) + " = " + OTUNames[k]);
    if (HasInternalLabels()) {
        lines.push_back(" ");
        lines.push_back("\tInternal Labels");
        // k counts internal nodes from 0, the same index Clade passes to GetInternalNodeLabel as
        // ch - FN.
        for (std::size_t k = 0; k < InternalLabels.size(); ++k)
            lines.push_back(std::to_string(k) + " = " + InternalLabels[k]);
    }
    if (!Information.empty()) {
        lines.push_back(" ");
        lines.push_back("\tInformation");
        for (std::size_t k = 0; k < Information.size(); ++k)
            lines.push_back("[Information_" + std::to_string(k) + "]=" + Information[k]);
    }
    return lines;
}

} // namespace zelk
