// The alignment grid's window: a scroll area that paints what the grid
// lists for each cell, hands it the keys, the mouse and its size, and shows
// the name editor over a name cell. The grid itself is plain C++
// (alignment/MAlignGrid.h).
#pragma once

#include <QAbstractScrollArea>
#include <QFont>

#include "alignment/MAlignGrid.h"

class QLineEdit;

namespace zelk {

class TAlignGridWidget final : public QAbstractScrollArea,
                               public IAlignGridHost,
                               public IGridFontMetrics {
    Q_OBJECT
public:
    explicit TAlignGridWidget(QWidget* parent = nullptr);
    ~TAlignGridWidget() override;

    TAlignGrid& Grid() { return *FGrid; }
    QLineEdit* NameEditor() const { return FEditor; }

    // IAlignGridHost
    IZelkUI& UI() override;
    void Invalidate() override;
    bool IsShowing() const override { return isVisible(); }
    void SetFocus() override { setFocus(); }
    bool HasFocus() const override { return hasFocus() || viewport()->hasFocus(); }
    void NameEditorChanged() override;
    bool NameEditorHasFocus() const override;
    void NameEditorCommand(TEditorCommand command) override;
    std::optional<std::string> ClipboardText() override;
    void SetClipboardText(const std::string& text) override;

    // IGridFontMetrics
    int TextWidth(const TGridFont& font, std::string_view text) const override;
    int ScrollBarWidth() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncScrollBars();
    void Mouse(QMouseEvent* event, bool pressed, bool doubleClick);

    QLineEdit* FEditor;
    bool FSyncing = false;
    std::unique_ptr<TAlignGrid> FGrid;
};

// The grid's font as a Qt font.
QFont ToQFont(const TGridFont& font);

} // namespace zelk
