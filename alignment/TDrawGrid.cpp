/*
 * Keeps the state of a grid of cells, turns keys and mouse actions into moves of the current cell,
 * and describes the painting of a cell as a list of operations. The selection is not stored: it is
 * the rectangle between the anchor and the current cell. Fixed columns and rows stay at the left
 * and top, while the rest scrolls from the top-left cell. Keys and mouse both end in MoveCurrent,
 * which clamps, scrolls and repaints. CellRect and MouseToCell are inverse views of one layout and
 * have to change together.
 */
#include "alignment/TDrawGrid.h"

#include <algorithm>

#include "core/ZelkUtils_NV.h"

namespace zelk {

TDrawGrid::TDrawGrid() {
    FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
}

// There is at least one column, and FColWidths always has one entry for each. Columns that remain
// keep their widths and new ones get the default.
void TDrawGrid::SetColCount(std::int32_t n) {
    n = std::max(n, 1);
    if (n == FColCount)
        return;
    FColCount = n;
    FColWidths.resize(static_cast<std::size_t>(n), FDefaultColWidth);
    // One column must stay free to scroll: cutting a grid with 2 fixed columns down to 2 leaves 1
    // fixed.
    if (FFixedCols >= n)
        FFixedCols = n - 1;
    FCurrent.X = std::min(FCurrent.X, n - 1);
    FAnchor.X = std::min(FAnchor.X, n - 1);
    ClampTopLeft();
    Repaint();
}

void TDrawGrid::SetRowCount(std::int32_t n) {
    n = std::max(n, 1);
    if (n == FRowCount)
        return;
    FRowCount = n;
    if (FFixedRows >= n)
        FFixedRows = n - 1;
    FCurrent.Y = std::min(FCurrent.Y, n - 1);
    FAnchor.Y = std::min(FAnchor.Y, n - 1);
    ClampTopLeft();
    Repaint();
}

// The current cell may not stay among the fixed columns. If it has to move, the anchor moves to
// the same column, so the selection shrinks to one column.
void TDrawGrid::SetFixedCols(std::int32_t n) {
    if (n < 0 || n >= FColCount)
        throw Exception("Fixed column count must be less than column count");
    FFixedCols = n;
    if (FCurrent.X < n)
        FCurrent.X = FAnchor.X = n;
    ClampTopLeft();
    Repaint();
}

void TDrawGrid::SetFixedRows(std::int32_t n) {
    if (n < 0 || n >= FRowCount)
        throw Exception("Fixed row count must be less than row count");
    FFixedRows = n;
    if (FCurrent.Y < n)
        FCurrent.Y = FAnchor.Y = n;
    ClampTopLeft();
    Repaint();
}

void TDrawGrid::SetCol(std::int32_t c) {
    // Setting the column it already has does nothing, so a selected range is not collapsed by it.
    if (c != FCurrent.X)
        MoveCurrent(c, FCurrent.Y, true, true);
}

void TDrawGrid::SetRow(std::int32_t r) {
    if (r != FCurrent.Y)
        MoveCurrent(FCurrent.X, r, true, true);
}

TGridRect TDrawGrid::Selection() const {
    return {std::min(FAnchor.X, FCurrent.X), std::min(FAnchor.Y, FCurrent.Y),
            std::max(FAnchor.X, FCurrent.X), std::max(FAnchor.Y, FCurrent.Y)};
}

// The anchor takes the top-left corner and the current cell the bottom-right one. Corners outside
// the grid are clamped; the view does not scroll.
void TDrawGrid::SetSelection(const TGridRect& r) {
    auto clampCol = [&](std::int32_t c) { return std::clamp(c, 0, FColCount - 1); };
    auto clampRow = [&](std::int32_t v) { return std::clamp(v, 0, FRowCount - 1); };
    FAnchor = {clampCol(r.Left), clampRow(r.Top)};
    FCurrent = {clampCol(r.Right), clampRow(r.Bottom)};
    Repaint();
}

void TDrawGrid::MoveCurrent(std::int32_t c, std::int32_t r, bool moveAnchor, bool show) {
    FCurrent = {std::clamp(c, 0, FColCount - 1), std::clamp(r, 0, FRowCount - 1)};
    // Without range selection the anchor always follows, so the selection is a single cell.
    if (moveAnchor || !(FOptions & goRangeSelect))
        FAnchor = FCurrent;
    if (show)
        ClampInView();
    Repaint();
}

void TDrawGrid::ClampInView() {
    // Fixed columns are on view anyway, so a current cell among them needs no scrolling.
    if (FCurrent.X >= FFixedCols) {
        if (FCurrent.X < FTopLeft.X)
            FTopLeft.X = FCurrent.X;
        else if (FCurrent.X >= FTopLeft.X + VisibleColCount())
            FTopLeft.X = FCurrent.X - VisibleColCount() + 1;
    }
    if (FCurrent.Y >= FFixedRows) {
        if (FCurrent.Y < FTopLeft.Y)
            FTopLeft.Y = FCurrent.Y;
        else if (FCurrent.Y >= FTopLeft.Y + VisibleRowCount())
            FTopLeft.Y = FCurrent.Y - VisibleRowCount() + 1;
    }
    ClampTopLeft();
}

void TDrawGrid::ClampTopLeft() {
    // The lower bound is the first column after the fixed ones, and the upper lets even the last
    // column become the leftmost. The inner max keeps the bounds in order, as std::clamp requires.
    FTopLeft.X = std::clamp(FTopLeft.X, FFixedCols, std::max(FFixedCols, FColCount - 1));
    FTopLeft.Y = std::clamp(FTopLeft.Y, FFixedRows, std::max(FFixedRows, FRowCount - 1));
}

void TDrawGrid::SetLeftCol(std::int32_t c) {
    FTopLeft.X = c;
    ClampTopLeft();
    Repaint();
}

void TDrawGrid::SetTopRow(std::int32_t r) {
    FTopLeft.Y = r;
    ClampTopLeft();
    Repaint();
}

// Counts the scrolling columns that fit completely. With a width of 100, a fixed column of 20,
// others of 30 and lines of 1, 79 pixels remain and two columns fit.
std::int32_t TDrawGrid::VisibleColCount() const {
    int room = FWidth;
    for (std::int32_t c = 0; c < FFixedCols; ++c)
        room -= ColWidths(c) + GridLineWidth();
    std::int32_t count = 0;
    for (std::int32_t c = FTopLeft.X; c < FColCount; ++c) {
        room -= ColWidths(c) + GridLineWidth();
        if (room < 0)
            break;
        ++count;
    }
    // At least 1 even when nothing fits, so that the scrolling sum in ClampInView still lands on
    // the current column.
    return std::max(count, 1);
}

std::int32_t TDrawGrid::VisibleRowCount() const {
    const int rows = (FHeight - FFixedRows * (FDefaultRowHeight + GridLineWidth())) /
                     (FDefaultRowHeight + GridLineWidth());
    // No more than the rows left from the top row on, and at least 1, so Page Up and Page Down
    // always have a step.
    return std::clamp(rows, 1, std::max(1, FRowCount - FTopLeft.Y));
}

void TDrawGrid::SetClientSize(int width, int height) {
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    Repaint();
}

// Sets every column, so widths given one by one before are lost.
void TDrawGrid::SetDefaultColWidth(int w) {
    FDefaultColWidth = w;
    std::fill(FColWidths.begin(), FColWidths.end(), w);
    Repaint();
}

void TDrawGrid::SetDefaultRowHeight(int h) {
    // Height plus line width is the divisor in VisibleRowCount and MouseToCell, so the sum has to
    // be above zero.
    FDefaultRowHeight = h;
    Repaint();
}

int TDrawGrid::ColWidths(std::int32_t c) const {
    return c >= 0 && c < FColCount ? FColWidths[static_cast<std::size_t>(c)] : FDefaultColWidth;
}

void TDrawGrid::SetColWidths(std::int32_t c, int w) {
    if (c >= 0 && c < FColCount)
        FColWidths[static_cast<std::size_t>(c)] = std::max(w, 0);
    Repaint();
}

void TDrawGrid::SetOptions(TGridOptions options) {
    FOptions = options;
    Repaint();
}

// Gives an empty rectangle for a cell outside the grid, scrolled away or starting beyond the
// client area. A cell cut off by the edge keeps its full size.
TPixelRect TDrawGrid::CellRect(std::int32_t c, std::int32_t r) const {
    if (c < 0 || r < 0 || c >= FColCount || r >= FRowCount || (c >= FFixedCols && c < FTopLeft.X) ||
        (r >= FFixedRows && r < FTopLeft.Y))
        return {};
    int x = 0;
    for (std::int32_t k = 0; k < FFixedCols && k < c; ++k)
        x += ColWidths(k) + GridLineWidth();
    // Adds nothing for a fixed column, because the left column is never smaller than FFixedCols.
    for (std::int32_t k = FTopLeft.X; k < c; ++k)
        x += ColWidths(k) + GridLineWidth();
    // With 1 fixed row and top row 10, row 12 has 1 + 2 = 3 rows above it.
    const std::int32_t rowsAbove = r < FFixedRows ? r : FFixedRows + (r - FTopLeft.Y);
    const int y = rowsAbove * (FDefaultRowHeight + GridLineWidth());
    if (x >= FWidth || y >= FHeight)
        return {};
    return {x, y, x + ColWidths(c), y + FDefaultRowHeight};
}

// Either both results are valid or both are -1. The grid line after a cell belongs to that cell.
void TDrawGrid::MouseToCell(int x, int y, std::int32_t& c, std::int32_t& r) const {
    c = r = -1;
    if (x < 0 || y < 0)
        return;
    int left = 0;
    for (std::int32_t k = 0; k < FColCount; ++k) {
        if (k >= FFixedCols && k < FTopLeft.X)
            continue;
        const int right = left + ColWidths(k) + GridLineWidth();
        if (x < right) {
            c = k;
            break;
        }
        left = right;
    }
    const int step = FDefaultRowHeight + GridLineWidth();
    const std::int32_t slot = y / step;
    // Undoes the sum in CellRect: slot 3 with 1 fixed row and top row 10 is row 12.
    const std::int32_t row = slot < FFixedRows ? slot : FTopLeft.Y + (slot - FFixedRows);
    if (row < FRowCount)
        r = row;
    if (c < 0 || r < 0)
        c = r = -1;
}

void TDrawGrid::KeyDown(int& key, TShiftState shift) {
    const bool extend = (shift & ssShift) && (FOptions & goRangeSelect);
    std::int32_t c = FCurrent.X, r = FCurrent.Y;
    switch (key) {
    case vk::Left:
        c = std::max(FFixedCols, c - 1);
        break;
    case vk::Right:
        c = std::min(FColCount - 1, c + 1);
        break;
    case vk::Up:
        r = std::max(FFixedRows, r - 1);
        break;
    case vk::Down:
        r = std::min(FRowCount - 1, r + 1);
        break;
    case vk::Prior:
        r = std::max(FFixedRows, r - VisibleRowCount());
        break;
    case vk::Next:
        r = std::min(FRowCount - 1, r + VisibleRowCount());
        break;
    case vk::Home:
        c = FFixedCols;
        if (shift & ssCtrl)
            r = FFixedRows;
        break;
    case vk::End:
        c = FColCount - 1;
        if (shift & ssCtrl)
            r = FRowCount - 1;
        break;
    default:
        return;
    }
    // A key changes one direction only, but SetSelection can leave the current cell in a fixed row
    // or column, so both are brought back.
    c = std::max(c, FFixedCols);
    r = std::max(r, FFixedRows);
    MoveCurrent(c, r, !extend, true);
}

void TDrawGrid::KeyPress(char&) {}

void TDrawGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TakeFocus();
    if (button != mbLeft)
        return;
    std::int32_t c, r;
    MouseToCell(x, y, c, r);
    // Also catches a click outside the cells, where both values are -1.
    if (c < FFixedCols || r < FFixedRows)
        return;
    const bool extend = (shift & ssShift) && (FOptions & goRangeSelect);
    MoveCurrent(c, r, !extend, true);
    if (FOptions & goRangeSelect)
        FGridState = gsSelecting;
}

void TDrawGrid::MouseMove(TShiftState, int x, int y) {
    if (FGridState != gsSelecting)
        return;
    std::int32_t c, r;
    MouseToCell(x, y, c, r);
    // Testing the column is enough, since MouseToCell sets both to -1 together.
    if (c < 0) {
        // Beyond the cells: the last column or row in that direction.
        c = x < 0 ? FTopLeft.X : FColCount - 1;
        r = y < 0 ? FTopLeft.Y : std::min(FRowCount - 1, FTopLeft.Y + VisibleRowCount());
    }
    // The anchor stays where the button went down, so the range grows or shrinks with the pointer.
    MoveCurrent(std::max(c, FFixedCols), std::max(r, FFixedRows), false, true);
}

void TDrawGrid::MouseUp(TMouseButton, TShiftState, int, int) {
    FGridState = gsNormal;
}

TGridDrawState TDrawGrid::DrawStateOf(std::int32_t c, std::int32_t r) const {
    TGridDrawState state = 0;
    // Fixed cells return early and so are never drawn as focused or selected, even when a
    // selection covers them.
    if (c < FFixedCols || r < FFixedRows)
        return gdFixed;
    if (c == FCurrent.X && r == FCurrent.Y)
        state |= gdFocused;
    const TGridRect s = Selection();
    if (c >= s.Left && c <= s.Right && r >= s.Top && r <= s.Bottom)
        state |= gdSelected;
    return state;
}

void TDrawGrid::DrawCell(std::int32_t, std::int32_t, const TPixelRect& rect, TGridDrawState state,
                         TCellPaint& paint) {
    if (!DefaultDrawing)
        return;
    // Without goDrawFocusSelected the focused cell keeps the plain colour, which sets it apart
    // from the rest of the range.
    const bool focusedOnly = (state & gdFocused) && !(FOptions & goDrawFocusSelected);
    TColor brush = Color;
    if (state & gdFixed)
        brush = FixedColor;
    else if ((state & gdSelected) && !focusedOnly)
        brush = clNavy;
    paint.Ops.push_back(TPaintOp::Fill(brush, rect));
    paint.Brush = brush;
    // Added after the fill, which would otherwise cover the frame.
    if ((state & gdFocused) && Focused())
        paint.Ops.push_back(TPaintOp::FocusFrame(rect));
}

TCellPaint TDrawGrid::PaintCell(std::int32_t c, std::int32_t r) {
    TCellPaint paint;
    const TPixelRect rect = CellRect(c, r);
    DrawCell(c, r, rect, DrawStateOf(c, r), paint);
    return paint;
}

} // namespace zelk
