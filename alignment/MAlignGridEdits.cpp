// The grid's edits of sequence characters, the marked sites and undo.
#include <algorithm>

#include "alignment/MAlignGrid.h"
#include "core/IZelkUI.h"
#include "core/MPleaseWait.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// Turns the grid's signed numbers into string and vector indexes. A negative n would wrap to a
// huge index, so callers check or clamp first.
std::size_t Sz(std::int32_t n) {
    return static_cast<std::size_t>(n);
}

// Switches a flag for a command and restores it on every path.
class TFlagScope {
public:
    // FSaved takes the flag's old value in the initialiser list, before the body overwrites the
    // flag through the reference.
    TFlagScope(bool& flag, bool value) : FFlag(flag), FSaved(flag) { flag = value; }
    ~TFlagScope() { FFlag = FSaved; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    // A reference to the caller's flag, which must therefore outlive the scope object.
    bool& FFlag;
    bool FSaved;
};

// Sites first..last of a text (1-based, clipped to the text).
std::string Segment(const std::string& text, std::int32_t first, std::int32_t last) {
    if (first < 1)
        first = 1;
    // A start beyond the text gives an empty string here, because substr would throw for a
    // position past the end.
    if (first > static_cast<std::int32_t>(text.size()) || last < first)
        return {};
    // The upper end needs no clipping of its own, as substr stops at the end of the text: sites
    // 3..9 of "ACGT" give "GT".
    return text.substr(Sz(first - 1), Sz(last - first + 1));
}

} // namespace

std::unique_ptr<TUndoInfo> TAlignGrid::NewUndoRecord() {
    return std::make_unique<TUndoInfo>();
}

// Appends one undo step with a snapshot of cursor, view and selection. For text edits, block holds
// first site, first sequence, last site and last sequence, with sites from 1 and sequences from 0.
// A linked step makes Undo go on to the step before it, so the first step of a command has to be
// unlinked. The returned reference lets callers correct the cursor, the link or the cleared marks
// afterwards.
TUndoInfo& TAlignGrid::Record(TUndoProc proc, TGridRect block, bool linked,
                              std::vector<std::string> data) {
    std::unique_ptr<TUndoInfo> r = NewUndoRecord();
    r->Proc = proc;
    r->Block = block;
    r->CursorCol = Col();
    r->CursorRow = Row();
    r->ViewLeftCol = LeftCol();
    r->ViewTopRow = TopRow();
    r->Selection = Selection();
    r->Data = std::move(data);
    r->Linked = linked;
    FUndoList.Add(std::move(r));
    Modified = true;
    return FUndoList.Last();
}

// ---- Primitives ----------------------------------------------------------------

void TAlignGrid::InsertStrings(std::int32_t site, std::int32_t firstSeq,
                               const std::vector<std::string>& lines) {
    // Inserts line j into sequence firstSeq + j and leaves the undo record to the caller, which is
    // why Undo can use it as well.
    if (lines.empty() || firstSeq >= NoOfSeqs())
        return;
    for (std::int32_t j = 0; Sz(j) < lines.size() && firstSeq + j < NoOfSeqs(); ++j) {
        if (firstSeq + j < 0)
            continue;
        TSequence& seq = FSequences.Items(firstSeq + j);
        const std::string& line = lines[Sz(j)];
        // A site beyond the end is cut back to the end without padding: site 10 in a text of 4
        // characters simply appends.
        const std::size_t at = std::min(Sz(std::max(site, 1) - 1), seq.NucSeq.size());
        seq.NucSeq.insert(at, line);
        // A mark at or after the insertion point moves with its residue: with 3 characters
        // inserted at site 5, mark 5 becomes 8 and mark 4 stays.
        if (site <= seq.Mark)
            seq.Mark += static_cast<std::int32_t>(line.size());
    }
    Modified = true;
    SequencesChanged();
}

// Unlike InsertStrings, this adds its own undo record, so a caller that makes it part of a larger
// command sets Linked on the last record afterwards.
void TAlignGrid::InsertString(std::int32_t i, std::int32_t site, const std::string& s) {
    TSequence* seq = Sequence(i);
    if (!seq)
        return;
    // Clamped to 1..length + 1 before use, so that the record names the place where the text
    // really went and Undo deletes exactly that.
    site = std::max(1, std::min(site, static_cast<std::int32_t>(seq->NucSeq.size()) + 1));
    seq->NucSeq.insert(Sz(site - 1), s);
    if (site <= seq->Mark)
        seq->Mark += static_cast<std::int32_t>(s.size());
    SequencesChanged();
    // Two characters inserted at site 5 are recorded as sites 5..6.
    Record(upInsert, {site, i, site + static_cast<std::int32_t>(s.size()) - 1, i}, false);
}

// Removes a rectangle of sites without recording it. When cleared is given, it receives the
// sequence and old site of each mark that stood inside the rectangle, so the caller can put those
// marks back later.
void TAlignGrid::DeleteBlock(std::int32_t firstSite, std::int32_t firstSeq, std::int32_t lastSite,
                             std::int32_t lastSeq,
                             std::vector<std::pair<std::int32_t, std::int32_t>>* cleared) {
    // A lastSeq beyond the last sequence rejects the whole call, whereas a negative firstSeq is
    // merely clipped in the loop.
    if (!(firstSeq <= lastSeq && lastSeq < NoOfSeqs() && firstSite <= lastSite &&
          firstSite <= MaxNoOfSites()))
        return;
    for (std::int32_t i = std::max(firstSeq, 0); i <= lastSeq; ++i) {
        TSequence& seq = FSequences.Items(i);
        const std::int32_t from = std::max(firstSite, 1);
        // Rows that end before the block lose nothing, and erase stops at the end of a row that
        // ends inside it.
        if (from <= static_cast<std::int32_t>(seq.NucSeq.size()))
            seq.NucSeq.erase(Sz(from - 1), Sz(lastSite - from + 1));
        if (lastSite < seq.Mark) {
            // With sites 3..5 deleted, mark 8 moves to 5, mark 4 is cleared and mark 2 stays.
            seq.Mark -= lastSite - firstSite + 1;
        } else if (firstSite <= seq.Mark) {
            if (cleared)
                cleared->emplace_back(i, seq.Mark);
            seq.Mark = 0;
        }
    }
    Modified = true;
    SequencesChanged();
}

// Deletes part of one sequence and records it. The early returns add no record, so a caller that
// goes on to change FUndoList.Last() must first make sure that site lies within the sequence.
void TAlignGrid::DeleteResidues(std::int32_t i, std::int32_t site, std::int32_t count) {
    TSequence* seq = Sequence(i);
    if (!seq || site < 1 || site > static_cast<std::int32_t>(seq->NucSeq.size()))
        return;
    // Cuts the count to what is left of the sequence: site 8 of 10 with a count of 5 deletes 3.
    count = std::min(count, static_cast<std::int32_t>(seq->NucSeq.size()) - site + 1);
    if (count <= 0)
        return;
    // The current cell comes into view first.
    if (Col() >= LeftCol() + VisibleColCount())
        SetLeftCol(Col() - VisibleColCount() + 1);
    else if (Col() < LeftCol())
        SetLeftCol(Col());
    // The scrolling has to come before Record, which stores LeftCol and TopRow; Undo then returns
    // to a view that shows the current cell.
    if (Row() >= TopRow() + VisibleRowCount())
        SetTopRow(Row() - VisibleRowCount() + 1);
    else if (Row() < TopRow())
        SetTopRow(Row());
    // The text is copied into the record before the erase below destroys it.
    TUndoInfo& r = Record(upDelete, {site, i, site + count - 1, i}, false,
                          {seq->NucSeq.substr(Sz(site - 1), Sz(count))});
    // Replaces the cursor that Record stored. With a single fixed column the value equals Col(),
    // and row 0 is turned into the first row below the fixed ones.
    r.CursorCol = Col() + FixedCols() - 1;
    r.CursorRow = Row() == 0 ? FixedRows() : Row() + FixedRows() - 1;
    seq->NucSeq.erase(Sz(site - 1), Sz(count));
    // With sites 4..6 deleted, mark 7 moves to 4, mark 5 is cleared and kept in the record for
    // Undo, and mark 2 stays.
    if (seq->Mark < site + count) {
        if (site <= seq->Mark) {
            r.ClearedMarks.emplace_back(i, seq->Mark);
            seq->Mark = 0;
        }
    } else {
        seq->Mark -= count;
    }
    SequencesChanged();
}

// ---- Commands ------------------------------------------------------------------

bool TAlignGrid::AllReach(const TSelRange& s) const {
    // True if each selected sequence has at least the block's first site. The commands use it to
    // choose between one record for the whole block and separate records for the rows.
    for (std::int32_t i = s.S1; i <= s.S2; ++i)
        if (SeqLength(i) < s.First)
            return false;
    return true;
}

void TAlignGrid::DeleteRecordedBlock(const TSelRange& s) {
    std::vector<std::string> old;
    // A row that ends inside the block stores just what it has, so sites 3..6 of "ACGT" are kept
    // as "GT" and Undo adds no extra characters.
    for (std::int32_t i = s.S1; i <= s.S2; ++i)
        old.push_back(Segment(Data(i), s.First, s.Last));
    Record(upDelete, {s.First, s.S1, s.Last, s.S2}, false, std::move(old));
    // The record must exist before this call, because DeleteBlock writes the marks it clears
    // straight into it.
    DeleteBlock(s.First, s.S1, s.Last, s.S2, &FUndoList.Last().ClearedMarks);
}

// Deletes the block one sequence at a time, with a record for each row that reaches it. The
// callback runs right after a row's deletion and may add records of its own, as ReplaceBlock does.
void TAlignGrid::DeleteRowByRow(const TSelRange& s,
                                const std::function<void(std::int32_t)>& after) {
    bool linked = false;
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        // Rows that end before the block are skipped, since DeleteResidues would add no record for
        // them and the link would then be set on an unrelated one.
        if (SeqLength(i) < s.First)
            continue;
        DeleteResidues(i, s.First, s.Last - s.First + 1);
        // Set before the callback runs, while the last record is still this row's deletion. The
        // first row stays unlinked and so ends the undo of the command.
        FUndoList.Last().Linked = linked;
        linked = true;
        after(i);
    }
}

void TAlignGrid::MoveCursorAfterTyping() {
    // The column just after the last residue, the furthest the cursor may go: with one fixed
    // column and 10 residues this is column 11, that is site 11.
    const std::int32_t end = FixedCols() + SeqLength(CurrentSeq());
    SetCol(std::min(Col() + 1, end));
}

void TAlignGrid::InsertGap() {
    if (!AlignEnabled || IsSeqSelected())
        return;
    // PasteBlock refuses to work without EditEnabled, but inserting gaps needs just AlignEnabled,
    // so the flag is raised for the length of this command.
    const TFlagScope editing(EditEnabled, true);
    if (!IsBlockSelected()) {
        if (!Sequence(CurrentSeq()))
            return;
        InsertString(CurrentSeq(), Col() - FixedCols() + 1, "-");
        UpdateColCount();
        MoveCursorAfterTyping();
    } else {
        const TSelRange s = SelRange();
        const TGridRect sel = Selection();
        // One line of gaps for each selected row, as wide as the selection, so that the block is
        // pushed right by its own width.
        std::vector<std::string> lines(Sz(std::max(0, s.S2 - s.S1 + 1)),
                                       std::string(Sz(sel.Right - sel.Left + 1), '-'));
        PasteBlock(std::move(lines));
        UpdateColCount();
        SetCol(Selection().Right);
    }
    Repaint();
}

void TAlignGrid::PasteBlock(std::vector<std::string> lines) {
    if (!EditEnabled || lines.empty())
        return;
    TSelRange s = SelRange();
    const std::int32_t first = s.First;
    // Lines that would fall below the last sequence are dropped: with 10 sequences and a start at
    // index 8, 4 lines become 2 and S2 becomes 9.
    if (s.S1 + static_cast<std::int32_t>(lines.size()) > NoOfSeqs()) {
        s.S2 = NoOfSeqs() - 1;
        lines.resize(Sz(std::max(0, s.S2 - s.S1 + 1)));
    } else {
        s.S2 = s.S1 + static_cast<std::int32_t>(lines.size()) - 1;
    }
    // Tested again, since the cut above can leave no lines at all.
    if (lines.empty() || s.S1 < 0)
        return;
    std::size_t w = lines[0].size();
    for (const std::string& line : lines)
        w = std::max(w, line.size());
    // Narrower lines are filled with gaps to the widest one so that the residues to the right of
    // the block keep their alignment. Rows that end before the block have nothing to the right, so
    // their lines stay as they are.
    if (lines.size() > 1)
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (SeqLength(s.S1 + static_cast<std::int32_t>(j)) >= first && lines[j].size() < w)
                lines[j].append(w - lines[j].size(), '-');
    bool recorded = false;
    // InsertStrings does not pad, so short rows are first filled up to the site before the block:
    // with first 8 and a length of 4, three gaps go to sites 5..7. Each filling has its own
    // record, linked to the one before.
    for (std::int32_t i = s.S1; i <= s.S2; ++i)
        if (SeqLength(i) < first - 1) {
            InsertString(i, SeqLength(i) + 1, std::string(Sz(first - 1 - SeqLength(i)), '-'));
            FUndoList.Last().Linked = recorded;
            recorded = true;
        }
    // One record of the full width covers all rows, because DeleteBlock stops at the end of a row
    // whose line was narrower. It is linked when padding records precede it, so one Undo removes
    // both.
    Record(upInsert, {first, s.S1, first + static_cast<std::int32_t>(w) - 1, s.S2}, recorded);
    InsertStrings(first, s.S1, lines);
    UpdateColCount();
    // Sequence indexes start at 0 below the header row, hence the + 1. The max keeps the right
    // edge from falling left of the block when the lines are empty.
    SetSelection({SiteToCol(first), s.S1 + 1,
                  SiteToCol(std::max(first, first + static_cast<std::int32_t>(w) - 1)), s.S2 + 1});
}

void TAlignGrid::ReplaceBlock(const std::vector<std::string>& lines) {
    const TSelRange s = SelRange();
    // A first site of 0 means there is no site to replace.
    if (s.First == 0 || lines.empty())
        return;
    std::int32_t right = SiteToCol(s.First);
    if (AllReach(s)) {
        DeleteRecordedBlock(s);
        // The rows that receive a line, each with its own width: one record
        // when they are the block's rows and all equally wide.
        const std::int32_t rows =
            std::min(static_cast<std::int32_t>(lines.size()), NoOfSeqs() - s.S1);
        // A single insert record undoes one rectangle, so it fits only when as many rows receive a
        // line as were deleted and the widths agree. "AC" and "ACGT" at site 5 need 5..6 and 5..8
        // instead.
        bool even = rows == s.S2 - s.S1 + 1;
        for (std::int32_t j = 0; j < rows; ++j)
            even = even && lines[Sz(j)].size() == lines[0].size();
        auto insertRecord = [&](std::int32_t at, std::int32_t top, std::int32_t bottom,
                                std::size_t width) {
            // Linked without exception, since the deletion recorded above belongs to the same
            // command.
            TUndoInfo& r = Record(
                upInsert, {at, top, at + static_cast<std::int32_t>(width) - 1, bottom}, true);
            r.CursorCol = SiteToCol(s.First);
            r.CursorRow = s.S1 + 1;
        };
        if (even) {
            insertRecord(s.First, s.S1, s.S2, lines[0].size());
        } else {
            // A row below the block that ends before first gets its line at
            // its end.
            for (std::int32_t j = 0; j < rows; ++j)
                if (!lines[Sz(j)].empty())
                    insertRecord(std::min(s.First, SeqLength(s.S1 + j) + 1), s.S1 + j, s.S1 + j,
                                 lines[Sz(j)].size());
        }
        // Has to follow the records, which work out the insertion sites from the row lengths as
        // they are before the lines go in.
        InsertStrings(s.First, s.S1, lines);
        std::size_t widest = 0;
        for (std::int32_t j = 0; j < rows; ++j)
            widest = std::max(widest, lines[Sz(j)].size());
        // The widest line sets the new right edge: first site 5 and width 4 end at site 8. With
        // empty lines the edge stays at the first site.
        right = SiteToCol(std::max(s.First, s.First + static_cast<std::int32_t>(widest) - 1));
    } else {
        std::size_t widest = 0;
        // Each deleted row gets its replacement at once, so its two records lie next to each
        // other. Rows that end before the block are passed over and their lines are not used.
        DeleteRowByRow(s, [&](std::int32_t i) {
            const std::size_t j = Sz(i - s.S1);
            if (j < lines.size() && !lines[j].empty()) {
                InsertString(i, s.First, lines[j]);
                FUndoList.Last().Linked = true;
                widest = std::max(widest, lines[j].size());
            }
        });
        right = SiteToCol(std::max(s.First, s.First + static_cast<std::int32_t>(widest) - 1));
    }
    UpdateColCount();
    SetSelection({SiteToCol(s.First), s.S1 + 1, right, s.S2 + 1});
}

void TAlignGrid::DeleteSelection() {
    // Without the right to edit residues, the same command falls back to removing gaps, provided
    // aligning is allowed.
    if (!EditEnabled) {
        if (AlignEnabled)
            DeleteGaps();
        return;
    }
    if (IsSeqSelected()) {
        DeleteSelectedSequences();
        return;
    }
    if (!IsBlockSelected()) {
        DeleteResidues(CurrentSeq(), Col() - FixedCols() + 1, 1);
    } else {
        const TSelRange s = SelRange();
        if (AllReach(s))
            DeleteRecordedBlock(s);
        else
            DeleteRowByRow(s, [](std::int32_t) {});
        // s is a copy of the range taken before the edit, so the cursor can still go to the
        // block's first cell once the selection has collapsed.
        CollapseSelection();
        MoveCurrent(SiteToCol(s.First), s.S1 + 1, true, true);
    }
    UpdateColCount();
    Repaint();
}

void TAlignGrid::DeleteGaps() {
    if (!AlignEnabled)
        return;
    const TSelRange s = SelRange();
    if (!IsBlockSelected() && !IsSeqSelected()) {
        const std::int32_t i = CurrentSeq();
        const std::int32_t site = Col() - FixedCols() + 1;
        // The order of the tests matters: the character is read only after the site is known to
        // lie within the sequence.
        if (SeqLength(i) == 0 || site < 1 || site > SeqLength(i) || Data(i)[Sz(site - 1)] != '-')
            return;
        DeleteResidues(i, site, 1);
    } else {
        TPleaseWait busy;
        busy.SetAction("Deleting Gaps...");
        busy.Show();
        bool linked = false;
        for (std::int32_t i = s.S1; i <= s.S2; ++i) {
            if (SeqLength(i) >= s.First) {
                const std::string segment = Segment(Data(i), s.First, s.Last);
                std::string kept;
                for (const char c : segment)
                    if (c != '-')
                        kept += c;
                if (kept.size() < segment.size()) {
                    // A row with gaps is replaced as a whole rather than gap by gap: "A--C" at
                    // sites 3..6 is deleted and "AC" inserted at 3. That takes two linked records
                    // however many gaps there are; a row without gaps adds none.
                    DeleteResidues(i, s.First, static_cast<std::int32_t>(segment.size()));
                    FUndoList.Last().Linked = linked;
                    linked = true;
                    // A segment of nothing but gaps needs the deletion alone.
                    if (!kept.empty()) {
                        InsertString(i, s.First, kept);
                        FUndoList.Last().Linked = true;
                    }
                }
            }
            busy.SetAction("Deleting Gaps " + std::to_string(i) + "/" + std::to_string(s.S2));
        }
    }
    CollapseSelection();
    MoveCurrent(SiteToCol(s.First), s.S1 + 1, true, true);
    UpdateColCount();
    Repaint();
}

// Sites that are gaps in every sequence long enough to have them go. One
// pass finds them, one rebuilds each sequence and its mark; the records are
// those of deleting them site by site from the last: a site beyond the
// shortest sequence one record per sequence that has it, any other one
// record for the whole column.
void TAlignGrid::DeleteGapOnlyColumns() {
    const std::int32_t n = NoOfSeqs();
    const std::int32_t maxSites = MaxNoOfSites(), minSites = MinNoOfSites();
    // Indexed by site, so entry 0 stands for no site and is switched off. Each other site counts
    // as a gap column until a sequence shows something else there; sequences too short to have it
    // do not decide.
    std::vector<char> gapOnly(Sz(maxSites + 1), 1);
    gapOnly[0] = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string& d = Data(i);
        for (std::size_t p = 0; p < d.size(); ++p)
            if (d[p] != '-')
                gapOnly[p + 1] = 0;
    }
    // Remembers how many records were there before, so that a failed recording can be taken back
    // to this point.
    const std::int32_t before = FUndoList.Count();
    bool recording = true, outOfMemory = false;
    bool linked = false;
    // The state every site-by-site deletion would record.
    TUndoInfo state;
    state.CursorCol = Col() + FixedCols() - 1;
    state.CursorRow = Row() == 0 ? FixedRows() : Row() + FixedRows() - 1;
    // Going from the last site down keeps all recorded sites in the original numbering, since a
    // deletion does not shift the sites before it. Undo runs the other way, lowest site first, and
    // each gap returns to its old place.
    for (std::int32_t site = maxSites; site >= 1 && recording; --site) {
        if (!gapOnly[Sz(site)])
            continue;
        try {
            // Here at least one sequence lacks the site. A whole-column record would append a gap
            // to it on Undo, because InsertStrings falls back to the end of a short row.
            if (site > minSites) {
                for (std::int32_t i = 0; i < n; ++i) {
                    if (static_cast<std::int32_t>(Data(i).size()) < site)
                        continue;
                    TUndoInfo& r = Record(upDelete, {site, i, site, i}, linked, {"-"});
                    r.CursorCol = state.CursorCol;
                    r.CursorRow = state.CursorRow;
                    linked = true;
                }
            } else {
                Record(upDelete, {site, 0, site, n - 1}, linked,
                       std::vector<std::string>(Sz(n), "-"));
                linked = true;
            }
        } catch (const std::bad_alloc&) {
            // Removes the records this command has added so far, so that Undo cannot bring back
            // just some of the columns. The deletion below still goes ahead, and the user is told
            // at the end.
            while (FUndoList.Count() > before)
                FUndoList.Delete(FUndoList.Count() - 1);
            recording = false;
            outOfMemory = true;
        }
    }
    bool any = false;
    for (std::int32_t i = 0; i < n; ++i) {
        TSequence& seq = FSequences.Items(i);
        std::string kept;
        kept.reserve(seq.NucSeq.size());
        std::int32_t removedBeforeMark = 0;
        bool markRemoved = false;
        for (std::size_t p = 0; p < seq.NucSeq.size(); ++p) {
            if (gapOnly[p + 1]) {
                const auto site = static_cast<std::int32_t>(p + 1);
                // Each removed site before the mark moves it one to the left: with columns 2 and 4
                // removed, mark 5 becomes 3, while mark 4 goes with its column and becomes 0.
                if (site < seq.Mark)
                    ++removedBeforeMark;
                else if (site == seq.Mark)
                    markRemoved = true;
                continue;
            }
            kept += seq.NucSeq[p];
        }
        // Nothing was removed from this sequence, so its text and mark are already right.
        if (kept.size() == seq.NucSeq.size())
            continue;
        any = true;
        seq.NucSeq = std::move(kept);
        seq.Mark = markRemoved ? 0 : seq.Mark - removedBeforeMark;
    }
    if (any) {
        Modified = true;
        SequencesChanged();
    }
    UpdateColCount();
    if (outOfMemory)
        FHost.UI().MessageDlg("",
                              "You can NOT undo this delete gaps operation.  ZELK tried to save "
                              "the previous state but there was not enough memory to do so.",
                              mtError, mbOK, 0);
}

void TAlignGrid::TrimTrailingGaps() {
    FSequences.TrimTrailingGaps();
    SequencesChanged();
    UpdateColCount();
}

void TAlignGrid::Capitalize() {
    if (!AlignEnabled)
        return;
    const TSelRange s = SelRange();
    if (!IsBlockSelected() && !IsSeqSelected()) {
        const std::int32_t i = CurrentSeq();
        const std::int32_t site = Col() - FixedCols() + 1;
        if (SeqLength(i) == 0 || site < 1 || site > SeqLength(i))
            return;
        // Recorded like a block of one cell, so that Undo reaches it too.
        char& c = Data(i)[Sz(site - 1)];
        // Record sets Modified, so the old value is kept and put back: a change of case alone does
        // not count as a modification.
        const bool modified = Modified;
        Record(upReplace, {site, i, site, i}, false, {std::string(1, c)});
        Modified = modified;
        c = UpperChar(c);
        SequencesChanged();
    } else {
        TPleaseWait busy;
        busy.SetAction("Capitalizing...");
        busy.Show();
        std::vector<std::string> old;
        for (std::int32_t i = s.S1; i <= s.S2; ++i) {
            if (SeqLength(i) >= s.First) {
                std::string& d = Data(i);
                old.push_back(Segment(d, s.First, s.Last));
                // The loop runs over indexes First - 1 up to, but not including, this bound, which
                // ends at the sequence's end if the block goes further.
                const std::size_t to = std::min(d.size(), Sz(s.Last));
                for (std::size_t p = Sz(s.First - 1); p < to; ++p)
                    d[p] = UpperChar(d[p]);
            } else {
                // The empty entry keeps the saved texts in step with the rows, as Undo gives entry
                // j to sequence S1 + j.
                old.emplace_back();
            }
            busy.SetAction("Capitalizing " + std::to_string(i) + "/" + std::to_string(s.S2));
        }
        SequencesChanged();
        const bool modified = Modified;
        Record(upReplace, {s.First, s.S1, s.Last, s.S2}, false, std::move(old));
        Modified = modified;
    }
    CollapseSelection();
    MoveCurrent(SiteToCol(s.First), s.S1 + 1, true, true);
    UpdateColCount();
    Repaint();
}

void TAlignGrid::MoveBlockRight() {
    if (!AlignEnabled || IsSeqSelected())
        return;
    const TSelRange s = SelRange();
    bool anyReach = false, allReach = true, allGapAfter = true;
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        anyReach = anyReach || SeqLength(i) >= s.First;
        allReach = allReach && SeqLength(i) >= s.First;
        // Index Last counts from 0 and is therefore site Last + 1, the one directly after the
        // block. The length test in front keeps the read within the text.
        allGapAfter = allGapAfter && SeqLength(i) > s.Last && Data(i)[Sz(s.Last)] == '-';
    }
    if (!anyReach || s.S1 < 0)
        return;
    bool linked = false;
    // To be called once after each new record: it leaves the first record of the command unlinked
    // and ties the later ones to it.
    auto link = [&] {
        FUndoList.Last().Linked = linked;
        linked = true;
    };
    const std::int32_t rows = s.S2 - s.S1 + 1;
    // The gap after the block is taken out before one goes in at its front, so the rest of the row
    // keeps its place: with block 3..5, "ACGTA-CC" becomes "AC-GTACC".
    if (allGapAfter) {
        Record(upDelete, {s.Last + 1, s.S1, s.Last + 1, s.S2}, false,
               std::vector<std::string>(Sz(rows), "-"));
        DeleteBlock(s.Last + 1, s.S1, s.Last + 1, s.S2, &FUndoList.Last().ClearedMarks);
        link();
    } else {
        // Where not all rows have a gap after the block, those that do lose it and the others that
        // reach the block grow by one site.
        for (std::int32_t i = s.S1; i <= s.S2; ++i)
            if (SeqLength(i) > s.Last && Data(i)[Sz(s.Last)] == '-') {
                DeleteResidues(i, s.Last + 1, 1);
                link();
            }
    }
    if (allReach) {
        Record(upInsert, {s.First, s.S1, s.First, s.S2}, false);
        link();
        InsertStrings(s.First, s.S1, std::vector<std::string>(Sz(rows), "-"));
    } else {
        for (std::int32_t i = s.S1; i <= s.S2; ++i)
            if (SeqLength(i) >= s.First) {
                InsertString(i, s.First, "-");
                link();
            }
    }
    const TGridRect sel = Selection();
    SetSelection({sel.Left + 1, sel.Top, sel.Right + 1, sel.Bottom});
    UpdateColCount();
    SetCol(Selection().Right);
    Repaint();
}

void TAlignGrid::MoveBlockLeft() {
    if (!AlignEnabled || IsSeqSelected())
        return;
    const TSelRange s = SelRange();
    if (s.First <= 1 || s.S1 < 0)
        return;
    // All rows are checked before anything changes. One empty row, or one residue directly before
    // the block, cancels the move for the whole selection.
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        if (SeqLength(i) == 0)
            return;
        if (SeqLength(i) >= s.First - 1 && Data(i)[Sz(s.First - 2)] != '-')
            return;
    }
    bool linked = false;
    auto link = [&] {
        FUndoList.Last().Linked = linked;
        linked = true;
    };
    const std::int32_t rows = s.S2 - s.S1 + 1;
    bool someShort = false, allReachLeft = true;
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        // A row that ends within the block or before it has nothing behind the block to hold in
        // place, so it gets no gap there.
        someShort = someShort || SeqLength(i) <= s.Last;
        allReachLeft = allReachLeft && SeqLength(i) >= s.First - 1;
    }
    // The gap behind the block goes in before the one in front is removed, so both sites can be
    // given in the numbering of the untouched block. With block 4..6, "AC-GTACC" becomes
    // "AC-GTA-CC" and then "ACGTA-CC".
    if (someShort) {
        for (std::int32_t i = s.S1; i <= s.S2; ++i)
            if (SeqLength(i) > s.Last) {
                InsertString(i, s.Last + 1, "-");
                link();
            }
    } else {
        Record(upInsert, {s.Last + 1, s.S1, s.Last + 1, s.S2}, false);
        link();
        InsertStrings(s.Last + 1, s.S1, std::vector<std::string>(Sz(rows), "-"));
    }
    // The gap column before the block; a sequence that ends before it has
    // nothing there to delete or to restore.
    if (allReachLeft) {
        Record(upDelete, {s.First - 1, s.S1, s.First - 1, s.S2}, false,
               std::vector<std::string>(Sz(rows), "-"));
        link();
        DeleteBlock(s.First - 1, s.S1, s.First - 1, s.S2, &FUndoList.Last().ClearedMarks);
    } else {
        for (std::int32_t i = s.S1; i <= s.S2; ++i)
            if (SeqLength(i) >= s.First - 1) {
                DeleteResidues(i, s.First - 1, 1);
                link();
            }
    }
    const TGridRect sel = Selection();
    SetSelection({sel.Left - 1, sel.Top, sel.Right - 1, sel.Bottom});
    UpdateColCount();
    SetCol(Selection().Left);
    Repaint();
}

void TAlignGrid::ReplaceSegments(bool reverse) {
    const TSelRange s = SelRange();
    // DeleteResidues may scroll to the current cell, so the left column is kept and set again
    // after the loop.
    const std::int32_t left = LeftCol();
    bool linked = false;
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        TSequence* seq = Sequence(i);
        if (!seq || SeqLength(i) < s.First)
            continue;
        std::string text;
        if (reverse)
            seq->ReverseRange(text, s.First, s.Last);
        else
            seq->ComplementRange(text, s.First, s.Last);
        // The new text is made from the sequence while it is still whole; if none results, the row
        // is left alone and adds no record.
        if (text.empty())
            continue;
        DeleteResidues(i, s.First, s.Last - s.First + 1);
        FUndoList.Last().Linked = linked;
        linked = true;
        InsertString(i, s.First, text);
        FUndoList.Last().Linked = true;
    }
    SetLeftCol(left);
    Repaint();
}

void TAlignGrid::ReverseComplementSequences() {
    if (!EditEnabled || !IsDNA() || !IsSeqSelected())
        return;
    const TSelRange s = SelRange();
    const std::int32_t left = LeftCol();
    bool linked = false;
    // The loop takes whole sequences and disregards the selected sites. Empty ones are skipped
    // because DeleteResidues would add no record to link.
    for (std::int32_t i = s.S1; i <= s.S2; ++i) {
        TSequence* seq = Sequence(i);
        if (!seq || seq->NucSeq.empty())
            continue;
        std::string text;
        seq->ReverseComplement(text);
        DeleteResidues(i, 1, SeqLength(i));
        FUndoList.Last().Linked = linked;
        linked = true;
        InsertString(i, 1, text);
        FUndoList.Last().Linked = true;
    }
    SetLeftCol(left);
    Repaint();
}

void TAlignGrid::ReverseBlock() {
    if (EditEnabled && IsDNA() && (IsBlockSelected() || IsSeqSelected()))
        ReplaceSegments(true);
}

void TAlignGrid::ComplementBlock() {
    if (EditEnabled && IsDNA() && (IsBlockSelected() || IsSeqSelected()))
        ReplaceSegments(false);
}

// ---- Marks ---------------------------------------------------------------------

void TAlignGrid::SetMark(std::int32_t i, std::int32_t site) {
    // Writes the mark without a record, which makes it usable by Undo to put old marks back. A
    // mark of 0 means that there is none.
    if (TSequence* seq = Sequence(i))
        seq->Mark = site;
}

bool TAlignGrid::HasMarks() const {
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i)
        if (FSequences.Items(i).Mark > 0)
            return true;
    return false;
}

bool TAlignGrid::GotoMark() {
    const TSequence* seq = Sequence(CurrentSeq());
    if (!seq || seq->Mark <= 0)
        return false;
    const std::int32_t c = FixedCols() + seq->Mark - 1;
    // Scrolls just when the mark is out of view and then centres it: column 100 with 40 visible
    // columns gives a left column of 80, kept within the limits at both ends of the grid.
    if (c < LeftCol() || c >= LeftCol() + VisibleColCount())
        SetLeftCol(std::min(std::max(c - VisibleColCount() / 2, FixedCols()),
                            ColCount() - VisibleColCount() + 1));
    MoveCurrent(c, Row(), true, false);
    return true;
}

void TAlignGrid::ToggleMarks() {
    const TGridRect sel = Selection();
    // A mark is a single site in a sequence, so a selection several columns wide is refused.
    if (sel.Left != sel.Right)
        return;
    const TSelRange s = SelRange();
    const std::int32_t site = sel.Left - FixedCols() + 1;
    bool linked = false;
    for (std::int32_t i = std::max(s.S1, 0); i <= s.S2; ++i) {
        TSequence* seq = Sequence(i);
        if (!seq || site < 1 || site > SeqLength(i) || Data(i)[Sz(site - 1)] == '-')
            continue;
        // For upMark the block is used differently: Left holds the previous mark and Top the
        // sequence.
        TUndoInfo& r = Record(upMark, {seq->Mark, i, 0, 0}, linked);
        r.CursorCol = sel.Left;
        r.CursorRow = i + 1;
        r.Selection = {sel.Left, i + 1, sel.Left, i + 1};
        linked = true;
        // Repeating the command on a marked site clears it, while a mark elsewhere moves here: at
        // site 5, mark 5 becomes 0 and mark 3 becomes 5.
        seq->Mark = seq->Mark == site ? 0 : site;
    }
    CollapseSelection();
    Repaint();
}

void TAlignGrid::MarkSearchHits() {
    if (FSearchText.empty())
        return;
    const std::int32_t from = Col() - FixedCols() + 1;
    bool linked = false;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const std::int32_t p = FindForward(i, from);
        // Sequences without a hit keep the mark they had.
        if (p <= 0)
            continue;
        Record(upMark, {FSequences.Items(i).Mark, i, 0, 0}, linked);
        linked = true;
        FSequences.Items(i).Mark = p;
    }
    Repaint();
}

void TAlignGrid::ClearMarks() {
    bool linked = false;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        TSequence& seq = FSequences.Items(i);
        if (seq.Mark == 0)
            continue;
        Record(upMark, {seq.Mark, i, 0, 0}, linked);
        linked = true;
        seq.Mark = 0;
    }
    Repaint();
}

void TAlignGrid::AlignMarkedSites() {
    if (!AlignEnabled)
        return;
    std::int32_t marked = 0, target = 1;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const TSequence& seq = FSequences.Items(i);
        if (seq.Mark <= 0)
            continue;
        ++marked;
        std::int32_t reach = seq.Mark;
        // Finds the leftmost site the mark could reach by deleting the gaps right before it: in
        // "A---C" with mark 5, reach is 2.
        while (reach > 1 && reach - 1 <= SeqLength(i) && Data(i)[Sz(reach - 2)] == '-')
            --reach;
        // The largest reach is the leftmost site that all marks can share without the loss of a
        // residue. With reaches 2 and 4 the target is 4.
        target = std::max(target, reach);
    }
    if (marked < 2)
        return;
    bool linked = false;
    for (std::int32_t i = 0; i < NoOfSeqs(); ++i) {
        const std::int32_t mark = FSequences.Items(i).Mark;
        if (mark <= 0 || mark == target)
            continue;
        // Sites target..mark - 1 are all gaps, since the target is not below this sequence's own
        // reach. Deleting them, or inserting gaps at the mark, also moves the mark itself to the
        // target.
        if (mark > target)
            DeleteResidues(i, target, mark - target);
        else
            InsertString(i, mark, std::string(Sz(target - mark), '-'));
        FUndoList.Last().Linked = linked;
        linked = true;
    }
    CollapseSelection();
    UpdateColCount();
    SetCol(SiteToCol(target));
    Repaint();
}

// ---- Queries -------------------------------------------------------------------

bool TAlignGrid::SelectionHasData() const {
    if (IsEmpty())
        return false;
    if (IsSeqSelected())
        return true;
    const TGridRect sel = Selection();
    // Grid row r shows sequence r - 1, and row 0 is the header. The test holds when the sequence
    // has the site under the left column: with one fixed column, column 5 needs a length of at
    // least 5.
    for (std::int32_t r = std::max(sel.Top, 1); r <= sel.Bottom; ++r)
        if (SeqLength(r - 1) > sel.Left - FixedCols())
            return true;
    return false;
}

bool TAlignGrid::CanDeleteGaps() const {
    if (IsEmpty() || !AlignEnabled)
        return false;
    const TGridRect sel = Selection();
    for (std::int32_t r = std::max(sel.Top, 1); r <= sel.Bottom; ++r) {
        const TSequence* seq = Sequence(r - 1);
        if (!seq)
            continue;
        for (std::int32_t c = sel.Left; c <= sel.Right; ++c) {
            const std::int32_t site = c - FixedCols() + 1;
            // The bounds are tested first, because the selection may go beyond the end of a
            // sequence.
            if (site >= 1 && site <= SeqLength(r - 1) && seq->NucSeq[Sz(site - 1)] == '-')
                return true;
        }
    }
    return false;
}

// ---- Undo ----------------------------------------------------------------------

void TAlignGrid::Undo() {
    if (FHost.NameEditorHasFocus()) {
        FHost.NameEditorCommand(ecUndo);
        return;
    }
    bool linked = true;
    // Takes back one command: records are undone from the newest until one that is not linked has
    // been done. The reverse order matters, as each record's sites refer to the texts as they were
    // at that moment.
    while (linked && FUndoList.Count() > 0) {
        // A copy, because the record is deleted from the list at the end of the pass and its
        // Linked value is read after that.
        const TUndoInfo r = FUndoList.Last();
        switch (r.Proc) {
        case upDelete:
            InsertStrings(r.Block.Left, r.Block.Top, r.Data);
            // The marks come after the text, since InsertStrings would shift marks that were
            // already back in place.
            for (const auto& [i, mark] : r.ClearedMarks)
                SetMark(i, mark);
            UpdateColCount();
            UpdateRowCount();
            break;
        case upInsert:
            DeleteBlock(r.Block.Left, r.Block.Top, r.Block.Right, r.Block.Bottom);
            UpdateColCount();
            UpdateRowCount();
            break;
        case upSeqMove:
            // A record that fails this test moves no sequence and restores just the anchor cell
            // and the sort order.
            if (r.Data.empty() && r.Block.Top != r.Block.Bottom && r.Block.Top < NoOfSeqs() &&
                r.Block.Bottom < NoOfSeqs() && r.Block.Top >= 0 && r.Block.Bottom >= 0) {
                FSequences.Move(r.Block.Bottom, r.Block.Top);
                // The saved texts follow the move only when there is one for each sequence;
                // otherwise the indexes would not match.
                if (static_cast<std::int32_t>(FSavedNucleotides.size()) == NoOfSeqs()) {
                    std::string saved = FSavedNucleotides[Sz(r.Block.Bottom)];
                    FSavedNucleotides.erase(FSavedNucleotides.begin() + r.Block.Bottom);
                    FSavedNucleotides.insert(FSavedNucleotides.begin() + r.Block.Top, saved);
                }
                SequencesChanged();
            }
            AnchorCol = r.CursorCol;
            AnchorRow = r.CursorRow;
            if (TCol* col = FColumns.Items(0))
                col->SortOrder = static_cast<TSortOrder>(r.Block.Left);
            break;
        case upMark:
            SetMark(r.Block.Top, r.Block.Left);
            break;
        case upAddSeq:
            if (r.Block.Top >= 0 && r.Block.Top < NoOfSeqs())
                FSequences.Extract(r.Block.Top);
            SequencesChanged();
            SetColWidths(0, r.Block.Left);
            UpdateColCount();
            UpdateRowCount();
            break;
        case upDelSeq: {
            auto seq = std::make_unique<TSequence>();
            // Data holds the text fields of the deleted sequence in the order read below. A line
            // that is absent becomes an empty string.
            auto line = [&](std::size_t k) {
                return k < r.Data.size() ? r.Data[k] : std::string();
            };
            seq->SeqName = line(0);
            seq->SeqInfo = line(1);
            seq->Description = line(2);
            seq->NucSeq = line(3);
            seq->GpName = line(4);
            seq->Comment = line(5);
            // For a deleted sequence, Right carries its mark, Top its position and Left the width
            // of column 0.
            seq->Mark = r.Block.Right;
            FSequences.Insert(std::clamp(r.Block.Top, 0, NoOfSeqs()), std::move(seq));
            SequencesChanged();
            SetColWidths(0, r.Block.Left);
            UpdateColCount();
            UpdateRowCount();
            break;
        }
        case upGrpName:
        case upSeqName:
            // For names the sequence index is in Left, not in Top as in the other records.
            if (TSequence* seq = Sequence(r.Block.Left)) {
                (r.Proc == upGrpName ? seq->GpName : seq->SeqName) =
                    r.Data.empty() ? std::string() : r.Data[0];
                AdjustColWidths();
            }
            break;
        case upReplace: {
            // The texts keep their lengths, so the marks stay where they are.
            std::vector<std::pair<std::int32_t, std::int32_t>> marks;
            // Deleting clears the marks inside the block and shifts those behind it; the insertion
            // shifts the latter back, and the former come from the list. With block 3..5, mark 8
            // goes to 5 and back to 8, and mark 4 is set again.
            DeleteBlock(r.Block.Left, r.Block.Top, r.Block.Right, r.Block.Bottom, &marks);
            InsertStrings(r.Block.Left, r.Block.Top, r.Data);
            for (const auto& [i, mark] : marks)
                SetMark(i, mark);
            break;
        }
        }
        // The unlinked record is the command's first, so its snapshot is the one to return to. The
        // cursor is limited to the grid's present size, which the undo may have changed.
        if (!r.Linked) {
            MoveCurrent(std::min(r.CursorCol, ColCount() - 1),
                        std::min(r.CursorRow, RowCount() - 1), true, false);
            SetSelection(r.Selection);
            SetLeftCol(r.ViewLeftCol);
            SetTopRow(r.ViewTopRow);
        }
        FUndoList.Delete(FUndoList.Count() - 1);
        linked = r.Linked;
    }
    Repaint();
    // The primitives set Modified while undoing, so the flag can be cleared only here, once
    // nothing is left to undo.
    if (FUndoList.Count() == 0)
        Modified = false;
}

} // namespace zelk
