// A draw grid without a window: cell counts, fixed rows and columns, the
// current cell and the selection (an anchor and a current cell), scrolling,
// cell geometry, and the grid's own answers to keys and the mouse (cursor
// movement, range selection). A widget shows it: it hands in its size, its
// events and its font metrics, and paints the operations that DrawCell
// lists for each cell. Coordinates are 0-based and include the fixed cells.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct TGridRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

struct TPixelPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPixelPoint&) const = default;
};

struct TPixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TPixelRect&) const = default;
};

// A colour as 0xRRGGBB.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clSilver = 0xC0C0C0,
                        clNavy = 0x000080, clGray = 0x808080;

// Modifier keys and mouse buttons held, as a bit set.
using TShiftState = std::uint32_t;
inline constexpr TShiftState ssShift = 1u << 0, ssAlt = 1u << 1, ssCtrl = 1u << 2, ssLeft = 1u << 3,
                             ssRight = 1u << 4, ssMiddle = 1u << 5, ssDouble = 1u << 6;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Key codes of KeyDown.
namespace vk {
inline constexpr int Back = 8, Tab = 9, Return = 13, Escape = 27, Prior = 33, Next = 34, End = 35,
                     Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
} // namespace vk

using TGridOptions = std::uint32_t;
inline constexpr TGridOptions goFixedVertLine = 1u << 0, goFixedHorzLine = 1u << 1,
                              goVertLine = 1u << 2, goHorzLine = 1u << 3, goRangeSelect = 1u << 4,
                              goDrawFocusSelected = 1u << 5, goRowSizing = 1u << 6,
                              goColSizing = 1u << 7, goRowMoving = 1u << 8, goColMoving = 1u << 9,
                              goEditing = 1u << 10, goTabs = 1u << 11, goRowSelect = 1u << 12,
                              goAlwaysShowEditor = 1u << 13, goThumbTracking = 1u << 14;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

using TGridDrawState = std::uint32_t;
inline constexpr TGridDrawState gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2;

// fsBold 1, fsItalic 2, fsStrikeOut 4, fsUnderline 8.
struct TGridFont {
    std::string Name = "Courier New";
    std::int32_t Size = 10; // points
    TColor Color = clBlack;
    std::int32_t Style = 0;
    // The character height in pixels, negative (96 pixels per inch).
    std::int32_t Height() const {
        return static_cast<std::int32_t>(-((static_cast<std::int64_t>(Size) * 96 + 36) / 72));
    }
    bool operator==(const TGridFont&) const = default;
};

// How wide a text is in a font, and the width of a vertical scroll bar.
class IGridFontMetrics {
public:
    virtual ~IGridFontMetrics() = default;
    virtual int TextWidth(const TGridFont& font, std::string_view text) const = 0;
    virtual int ScrollBarWidth() const { return 16; }
};

// Every character the same width: the metrics of a grid no widget shows.
class TFixedFontMetrics final : public IGridFontMetrics {
public:
    explicit TFixedFontMetrics(int charWidth = 8) : FCharWidth(charWidth) {}
    int TextWidth(const TGridFont&, std::string_view text) const override {
        return FCharWidth * static_cast<int>(text.size());
    }

private:
    int FCharWidth;
};

// One painting step of a cell, in the order listed.
struct TPaintOp {
    enum TKind { pkFill, pkText, pkPolygon, pkLine, pkFocusRect };
    TKind Kind = pkFill;
    TColor Color = clBlack; // the fill, text, pen or brush colour
    TPixelRect Rect;        // Fill, FocusRect, and the clip of Text
    TPixelPoint At;         // Text: where it starts; Line: from
    TPixelPoint To;         // Line: to
    std::string Text;
    std::vector<TPixelPoint> Points; // Polygon, filled with Color, outlined by PenColor
    TColor PenColor = clBlack;
    int PenWidth = 1;
    bool operator==(const TPaintOp&) const = default;

    static TPaintOp Fill(TColor color, const TPixelRect& rect) {
        TPaintOp op;
        op.Kind = pkFill;
        op.Color = color;
        op.Rect = rect;
        return op;
    }
    static TPaintOp FocusFrame(const TPixelRect& rect) {
        TPaintOp op = Fill(clBlack, rect);
        op.Kind = pkFocusRect;
        return op;
    }
    static TPaintOp TextAt(TColor color, const TPixelRect& clip, TPixelPoint at, std::string text) {
        TPaintOp op = Fill(color, clip);
        op.Kind = pkText;
        op.At = at;
        op.Text = std::move(text);
        return op;
    }
    static TPaintOp LineFrom(TColor color, int width, TPixelPoint from, TPixelPoint to) {
        TPaintOp op;
        op.Kind = pkLine;
        op.Color = op.PenColor = color;
        op.PenWidth = width;
        op.At = from;
        op.To = to;
        return op;
    }
    static TPaintOp FilledPolygon(TColor brush, TColor pen, std::vector<TPixelPoint> points) {
        TPaintOp op;
        op.Kind = pkPolygon;
        op.Color = brush;
        op.PenColor = pen;
        op.Points = std::move(points);
        return op;
    }
};

struct TCellPaint {
    std::vector<TPaintOp> Ops;
    // The brush left after the grid's own drawing (the selection brush for a
    // selected cell).
    TColor Brush = clWhite;
};

class TDrawGrid {
public:
    TDrawGrid();
    virtual ~TDrawGrid() = default;
    TDrawGrid(const TDrawGrid&) = delete;
    TDrawGrid& operator=(const TDrawGrid&) = delete;

    // ---- Counts (a smaller count moves the current cell and the view in) ----
    std::int32_t ColCount() const { return FColCount; }
    void SetColCount(std::int32_t n);
    std::int32_t RowCount() const { return FRowCount; }
    void SetRowCount(std::int32_t n);
    std::int32_t FixedCols() const { return FFixedCols; }
    // Raises when n is not below ColCount.
    void SetFixedCols(std::int32_t n);
    std::int32_t FixedRows() const { return FFixedRows; }
    void SetFixedRows(std::int32_t n);

    // ---- Current cell and selection ----
    std::int32_t Col() const { return FCurrent.X; }
    std::int32_t Row() const { return FCurrent.Y; }
    // The selection collapses to the new current cell, which is scrolled
    // into view; nothing happens when the value is the current one.
    void SetCol(std::int32_t c);
    void SetRow(std::int32_t r);
    // The rectangle of the anchor and the current cell.
    TGridRect Selection() const;
    // The anchor becomes the top left, the current cell the bottom right.
    void SetSelection(const TGridRect& r);

    // ---- View ----
    std::int32_t LeftCol() const { return FTopLeft.X; }
    void SetLeftCol(std::int32_t c);
    std::int32_t TopRow() const { return FTopLeft.Y; }
    void SetTopRow(std::int32_t r);
    // Scrollable columns (rows) wholly in view from LeftCol (TopRow), at
    // least 1.
    std::int32_t VisibleColCount() const;
    std::int32_t VisibleRowCount() const;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetClientSize(int width, int height);

    // ---- Sizes and look ----
    int DefaultColWidth() const { return FDefaultColWidth; }
    // Every column takes the width.
    void SetDefaultColWidth(int w);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int h);
    int ColWidths(std::int32_t c) const;
    void SetColWidths(std::int32_t c, int w);
    int RowHeights(std::int32_t) const { return FDefaultRowHeight; }
    int GridLineWidth() const { return 1; }
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions options);
    TGridState GridState() const { return FGridState; }
    bool Enabled = true;
    bool DefaultDrawing = true;
    TColor Color = clWhite;
    TColor FixedColor = clSilver;
    TGridFont Font;

    // ---- Geometry ----
    // The cell's pixels in the client area; empty when not in view.
    TPixelRect CellRect(std::int32_t c, std::int32_t r) const;
    // The cell under a client point, -1 outside the cells.
    void MouseToCell(int x, int y, std::int32_t& c, std::int32_t& r) const;

    // ---- Events ----
    virtual void KeyDown(int& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // The painting of one cell: the background (fixed colour, selection
    // brush or Color) and, for the focused cell, its focus frame.
    virtual void DrawCell(std::int32_t c, std::int32_t r, const TPixelRect& rect,
                          TGridDrawState state, TCellPaint& paint);
    // Everything that paints a cell, in order; state from the selection.
    TCellPaint PaintCell(std::int32_t c, std::int32_t r);
    TGridDrawState DrawStateOf(std::int32_t c, std::int32_t r) const;

    // The grid wants to be painted again.
    virtual void Repaint() {}
    // The grid takes the keyboard focus (when shown).
    virtual void TakeFocus() {}
    virtual bool Focused() const { return false; }

protected:
    // Moves the current cell; the anchor follows unless extending a range
    // selection; show scrolls it into view.
    void MoveCurrent(std::int32_t c, std::int32_t r, bool moveAnchor, bool show);
    void ClampInView();

private:
    void ClampTopLeft();

    std::int32_t FColCount = 5;
    std::int32_t FRowCount = 5;
    std::int32_t FFixedCols = 1;
    std::int32_t FFixedRows = 1;
    struct TCoord {
        std::int32_t X = 0;
        std::int32_t Y = 0;
    };
    TCoord FCurrent{1, 1};
    TCoord FAnchor{1, 1};
    TCoord FTopLeft{1, 1};
    int FWidth = 400;
    int FHeight = 300;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    std::vector<int> FColWidths;
    TGridOptions FOptions =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TGridState FGridState = gsNormal;
};

} // namespace zelk
