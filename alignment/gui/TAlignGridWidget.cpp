/*
 * Draws the grid in a Qt scroll area and turns keys, mouse events and scroll-bar moves into calls
 * on FGrid. The grid answers through callbacks: Invalidate brings the scroll bars into line and
 * schedules a paint, while NameEditorChanged copies the grid's editor state into a QLineEdit laid
 * over the cells. Painting asks the grid for the operations of each cell in view and plays them
 * back in order. FSyncing tells scroll-bar values set by code from those moved by the user, so the
 * two sides do not drive each other.
 */
#include "alignment/gui/TAlignGridWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "core/ZelkUI.h"

namespace zelk {

// Style is a bit set, so 5 gives bold (1) and strike-out (4). The Monospace hint steers Qt to a
// fixed-width substitute when the named family is not installed.
QFont ToQFont(const TGridFont& font) {
    QFont f(QString::fromStdString(font.Name), font.Size);
    f.setStyleHint(QFont::Monospace);
    f.setBold(font.Style & 1);
    f.setItalic(font.Style & 2);
    f.setStrikeOut(font.Style & 4);
    f.setUnderline(font.Style & 8);
    return f;
}

namespace {

QColor ToQColor(TColor c) {
    return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

QRect ToQRect(const TPixelRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Key events pass no buttons, so their result holds modifier bits only. ssDouble is not set here;
// Mouse adds it.
TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Returns 0 for a key without a code, which makes keyPressEvent try the event's text instead.
int KeyCodeOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Tab:
        return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_PageUp:
        return vk::Prior;
    case Qt::Key_PageDown:
        return vk::Next;
    case Qt::Key_End:
        return vk::End;
    case Qt::Key_Home:
        return vk::Home;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Insert:
        return vk::Insert;
    case Qt::Key_Delete:
        return vk::Delete;
    default:
        return 0;
    }
}

} // namespace

TAlignGridWidget::TAlignGridWidget(QWidget* parent)
    : QAbstractScrollArea(parent), FEditor(new QLineEdit(viewport())) {
    // The grid calls back while it is being made: FGrid is still null then.
    FGrid = std::make_unique<TAlignGrid>(*this, this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    FEditor->setFrame(false);
    FEditor->setMaxLength(200);
    FEditor->setStyleSheet(QStringLiteral("background: white"));
    FEditor->hide();
    FEditor->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so text that NameEditorChanged
    // writes into the editor is not sent back to the grid.
    connect(FEditor, &QLineEdit::textEdited, this,
            [this](const QString& text) { FGrid->SetNameEditorText(text.toStdString()); });
    connect(FEditor, &QLineEdit::returnPressed, this,
            [this] { FGrid->NameEditorKeyDown(vk::Return); });
    // The bar's value is a column index, not a pixel offset, so it goes to the grid unscaled.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncing)
            FGrid->SetLeftCol(v);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!FSyncing)
            FGrid->SetTopRow(v);
    });
    FGrid->SetClientSize(viewport()->width(), viewport()->height());
}

TAlignGridWidget::~TAlignGridWidget() {
    // The editor is a child widget that the base class deletes after FGrid is gone. With the
    // filter off, no late focus loss reaches the handler that uses FGrid.
    FEditor->removeEventFilter(this);
}

IZelkUI& TAlignGridWidget::UI() {
    return ZelkUI();
}

void TAlignGridWidget::SyncScrollBars() {
    FSyncing = true;
    const TAlignGrid& g = *FGrid;
    // The range is set before the value because a scroll bar clamps its value to its range. With 5
    // columns, 1 of them fixed, it runs from 1 to 4; the max keeps the upper end from falling
    // below the lower one.
    horizontalScrollBar()->setRange(g.FixedCols(), std::max(g.FixedCols(), g.ColCount() - 1));
    horizontalScrollBar()->setPageStep(g.VisibleColCount());
    horizontalScrollBar()->setValue(g.LeftCol());
    verticalScrollBar()->setRange(g.FixedRows(), std::max(g.FixedRows(), g.RowCount() - 1));
    verticalScrollBar()->setPageStep(g.VisibleRowCount());
    verticalScrollBar()->setValue(g.TopRow());
    FSyncing = false;
}

void TAlignGridWidget::Invalidate() {
    if (!FGrid)
        return;
    // A call that arrives while the bars are being set must not start setting them again; it only
    // asks for a paint.
    if (!FSyncing)
        SyncScrollBars();
    viewport()->update();
}

void TAlignGridWidget::NameEditorChanged() {
    if (!FGrid)
        return;
    const TNameEditor& e = FGrid->NameEditor();
    FEditor->setGeometry(ToQRect(e.Bounds));
    // setText clears the line edit's undo history, which ecUndo relies on, so text that is already
    // equal is left alone.
    if (FEditor->text().toStdString() != e.Text)
        FEditor->setText(QString::fromStdString(e.Text));
    FEditor->setEnabled(e.Enabled);
    FEditor->setMaxLength(e.MaxLength);
    if (e.Visible) {
        FEditor->show();
        // The selection is set after the text, because setText drops any selection.
        FEditor->setSelection(e.SelStart, e.SelLength);
        FEditor->setFocus();
    } else {
        FEditor->hide();
    }
    viewport()->update();
}

bool TAlignGridWidget::NameEditorHasFocus() const {
    return FEditor->isVisible() && FEditor->hasFocus();
}

void TAlignGridWidget::NameEditorCommand(TEditorCommand command) {
    switch (command) {
    case ecUndo:
        FEditor->undo();
        break;
    case ecCopy:
        FEditor->copy();
        break;
    case ecCut:
        FEditor->cut();
        break;
    case ecPaste:
        FEditor->paste();
        break;
    }
}

std::optional<std::string> TAlignGridWidget::ClipboardText() {
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard, or one without text, becomes nullopt, so a returned string is not empty.
    if (text.isEmpty())
        return std::nullopt;
    return text.toStdString();
}

void TAlignGridWidget::SetClipboardText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

int TAlignGridWidget::TextWidth(const TGridFont& font, std::string_view text) const {
    // The view need not end in a null character, so its length is passed along. The bytes are read
    // as UTF-8, and the font is built by the same function that painting uses.
    return QFontMetrics(ToQFont(font))
        .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int TAlignGridWidget::ScrollBarWidth() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Lists the rows and columns in view first, fixed ones before scrolled ones, then paints every
// pairing of them. The scrolled lists end at the first row or column that is out of view, so the
// cost follows the window's size and not the alignment's.
void TAlignGridWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const TAlignGrid& g = *FGrid;
    const QFont font = ToQFont(g.Font);
    painter.setFont(font);
    const int ascent = QFontMetrics(font).ascent();
    painter.fillRect(viewport()->rect(), Qt::white);
    std::vector<std::int32_t> rows, cols;
    for (std::int32_t r = 0; r < g.FixedRows() && r < g.RowCount(); ++r)
        rows.push_back(r);
    for (std::int32_t r = g.TopRow(); r < g.RowCount(); ++r) {
        // CellRect is empty for a cell out of view. Without fixed columns and with LeftCol at 3,
        // column 0 is empty in every row, so the LeftCol cell must be tested too before the row
        // counts as out of view.
        if (g.CellRect(0, r).Width() == 0 && g.CellRect(g.LeftCol(), r).Width() == 0)
            break;
        rows.push_back(r);
    }
    for (std::int32_t c = 0; c < g.FixedCols() && c < g.ColCount(); ++c)
        cols.push_back(c);
    for (std::int32_t c = g.LeftCol(); c < g.ColCount(); ++c) {
        if (g.CellRect(c, 0).Width() == 0)
            break;
        cols.push_back(c);
    }
    for (const std::int32_t r : rows) {
        for (const std::int32_t c : cols) {
            const TPixelRect rect = FGrid->CellRect(c, r);
            if (rect.Width() == 0)
                continue;
            const TCellPaint paint = FGrid->PaintCell(c, r);
            for (const TPaintOp& op : paint.Ops) {
                switch (op.Kind) {
                case TPaintOp::pkFill:
                    painter.fillRect(ToQRect(op.Rect), ToQColor(op.Color));
                    break;
                case TPaintOp::pkText:
                    // save and restore keep this clip and pen from affecting later operations,
                    // which would otherwise be cut off at this cell's edge.
                    painter.save();
                    painter.setClipRect(ToQRect(op.Rect));
                    painter.setPen(ToQColor(op.Color));
                    // At is the top of the text, but drawText wants the baseline: with Y 4 and an
                    // ascent of 12, the baseline is 16.
                    painter.drawText(QPoint(op.At.X, op.At.Y + ascent),
                                     QString::fromStdString(op.Text));
                    painter.restore();
                    break;
                case TPaintOp::pkPolygon: {
                    QPolygon polygon;
                    for (const TPixelPoint& p : op.Points)
                        polygon << QPoint(p.X, p.Y);
                    painter.save();
                    painter.setBrush(ToQColor(op.Color));
                    painter.setPen(ToQColor(op.PenColor));
                    painter.drawPolygon(polygon);
                    painter.restore();
                    break;
                }
                case TPaintOp::pkLine:
                    painter.save();
                    painter.setPen(QPen(ToQColor(op.PenColor), op.PenWidth));
                    painter.drawLine(op.At.X, op.At.Y, op.To.X, op.To.Y);
                    painter.restore();
                    break;
                case TPaintOp::pkFocusRect:
                    painter.save();
                    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    // A one-pixel outline from drawRect covers one pixel more than the rectangle's
                    // width and height, so a 64 by 24 cell is drawn as 63 by 23 to stay inside.
                    painter.drawRect(ToQRect(op.Rect).adjusted(0, 0, -1, -1));
                    painter.restore();
                    break;
                }
            }
            // The grid lines right of and below the cell.
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            // Right and Bottom lie just past the cell: one from 0 to 64 fills pixels 0 to 63 and
            // has its line at 64, in the one-pixel gap of GridLineWidth.
            painter.drawLine(rect.Right, rect.Top, rect.Right, rect.Bottom);
            painter.drawLine(rect.Left, rect.Bottom, rect.Right, rect.Bottom);
        }
    }
}

void TAlignGridWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The viewport's size is used, not the widget's, because the frame and the scroll bars take
    // space that cells cannot use.
    FGrid->SetClientSize(viewport()->width(), viewport()->height());
}

void TAlignGridWidget::keyPressEvent(QKeyEvent* event) {
    const TShiftState shift = ShiftOf(event->modifiers());
    int key = KeyCodeOf(event->key());
    if (key != 0) {
        // A key with a code is accepted whatever the grid does with it, so it does not reach the
        // scroll area's own handling of arrow and page keys.
        FGrid->KeyDown(key, shift);
        event->accept();
        return;
    }
    const QString text = event->text();
    // Only printable ASCII, 32 to 126, is passed as a char, so the cast below loses nothing. Other
    // text, and keys held with Ctrl or Alt, go to the base class.
    if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127 &&
        !(shift & (ssCtrl | ssAlt))) {
        char c = static_cast<char>(text[0].unicode());
        FGrid->KeyPress(c);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TAlignGridWidget::Mouse(QMouseEvent* event, bool pressed, bool doubleClick) {
    const QPoint at = event->position().toPoint();
    TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    // Any button other than right or middle counts as left.
    const TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                                : event->button() == Qt::MiddleButton ? mbMiddle
                                                                      : mbLeft;
    if (doubleClick) {
        // Qt sends a double click as press, release, double click, release, so the grid has
        // already had a plain MouseDown when this one arrives with ssDouble.
        shift |= ssDouble;
        FGrid->MouseDown(button, shift, at.x(), at.y());
    } else if (pressed) {
        FGrid->MouseDown(button, shift, at.x(), at.y());
    } else {
        FGrid->MouseUp(button, shift, at.x(), at.y());
    }
}

void TAlignGridWidget::mousePressEvent(QMouseEvent* event) {
    Mouse(event, true, false);
}

void TAlignGridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    Mouse(event, true, true);
}

void TAlignGridWidget::mouseReleaseEvent(QMouseEvent* event) {
    Mouse(event, false, false);
}

// Mouse tracking is off for the viewport, so moves arrive only while a button is held, as in a
// drag.
void TAlignGridWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    FGrid->MouseMove(ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
}

// The bars count columns and rows, so the offsets are not pixels and the old picture cannot be
// shifted by them; the whole viewport is painted again.
void TAlignGridWidget::scrollContentsBy(int, int) {
    viewport()->update();
}

bool TAlignGridWidget::eventFilter(QObject* watched, QEvent* event) {
    // The visibility test leaves out a focus loss that comes once the editor is hidden, so closing
    // it does not count as the user leaving it. The event itself still goes on to the line edit.
    if (watched == FEditor && event->type() == QEvent::FocusOut && FEditor->isVisible())
        FGrid->NameEditorExit();
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace zelk
