// The cell painting helpers, rendered through a real grid and checked pixel by pixel.

#include <QtTest>

#include "GridTestSupport.h"
#include "gridpaint/QuorvelGridUtils.h"

using namespace mirvan;
using namespace mirvan::test;

namespace {

const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 200, 0);
const QColor kMagenta(255, 0, 255);
const QString kShort = QStringLiteral("Mirvan 42");
const QString kLong = QStringLiteral("Mirvan shows every line of every file");

// A bitmap of aSize painted magenta with a green inside one pixel from its edges; the magenta of
// its bottom left pixel is its transparent colour.
QPixmap FramedPicture(QSize aSize) {
    QImage img(aSize, QImage::Format_RGB32);
    img.fill(kMagenta);
    for (int y = 1; y < aSize.height() - 1; ++y)
        for (int x = 1; x < aSize.width() - 1; ++x)
            img.setPixelColor(x, y, kGreen);
    return TransparentPicture(img);
}

QString Describe(const QImage& img, int x, int y) {
    return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(img.pixelColor(x, y).name());
}

} // namespace

class TestGridPaintHelpers : public QObject {
    Q_OBJECT
private:
    // Column 0 (300 wide) holds a reference, column 1 the cell under test; the test cell lies in
    // the last row and column, so that anything drawn outside it would show.
    std::unique_ptr<TDrawGrid> fGrid;
    std::function<void(const TRect&)> fPaintReference;
    std::function<void(const TRect&)> fPaintTestCell;

    void Layout(int aTestCellWidth, int aRowHeight) {
        fGrid->SetColWidth(0, 300);
        fGrid->SetColWidth(1, aTestCellWidth);
        fGrid->SetDefaultRowHeight(aRowHeight);
    }

private slots:
    void init() {
        fGrid = MakeGrid(QSize(600, 120), 2, 2);
        fGrid->SetFixedCols(0);
        fGrid->SetFixedRows(0);
        fGrid->FocusCell(0, 1);
        fPaintReference = nullptr;
        fPaintTestCell = nullptr;
        fGrid->OnDrawCell = [this](int c, int r, const TRect& rect, TGridDrawState) {
            if (c == 0 && r == 0 && fPaintReference) fPaintReference(rect);
            if (c == 1 && r == 1 && fPaintTestCell) fPaintTestCell(rect);
        };
        fGrid->show();
        QVERIFY(QTest::qWaitForWindowExposed(fGrid.get()));
    }
    void cleanup() { fGrid.reset(); }

    void textPlacement_data() {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("widthBeyondText"); // cell width = text width + this
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("expectedOffset"); // text's left edge - cell's Left

        QTest::newRow("filled, left at +2") << true << 0 << kShort << 30 << 18 << 2;
        QTest::newRow("filled, wider than cell is cut at the right")
            << true << 0 << kLong << -13 << 18 << 2;
        QTest::newRow("filled, empty text still fills") << true << 0 << QString() << 40 << 18 << 0;
        QTest::newRow("filled, low row cuts the text at the bottom")
            << true << 0 << kShort << 30 << 8 << 2;
        QTest::newRow("left") << false << int(taLeftJustify) << kShort << 30 << 18 << 2;
        QTest::newRow("left, wider than cell is cut at the right")
            << false << int(taLeftJustify) << kLong << -13 << 18 << 2;
        QTest::newRow("right, 3 from the right edge")
            << false << int(taRightJustify) << kShort << 30 << 18 << 27;
        QTest::newRow("right, wider than cell keeps its end")
            << false << int(taRightJustify) << kLong << -13 << 18 << -16;
        QTest::newRow("centre, even space") << false << int(taCenter) << kShort << 30 << 18 << 15;
        QTest::newRow("centre, odd space") << false << int(taCenter) << kShort << 31 << 18 << 15;
        QTest::newRow("centre, wider than cell is cut at both edges, halved toward zero")
            << false << int(taCenter) << kLong << -13 << 18 << -6;
        QTest::newRow("aligned empty text draws nothing")
            << false << int(taCenter) << QString() << 40 << 18 << 0;
        QTest::newRow("aligned, low row cuts the text at the bottom")
            << false << int(taLeftJustify) << kShort << 30 << 8 << 2;
    }

    // Inside the cell the text's background and ink stand where the reference (drawn unclipped
    // at a known place) says; everything else keeps what the grid painted without the helper.
    void textPlacement() {
        QFETCH(bool, fill);
        QFETCH(int, alignment);
        QFETCH(QString, text);
        QFETCH(int, widthBeyondText);
        QFETCH(int, rowHeight);
        QFETCH(int, expectedOffset);

        const QFontMetrics fm(fGrid->font());
        const int w = fm.horizontalAdvance(text);
        const int h = fm.height();
        Layout(w + widthBeyondText, rowHeight);
        fPaintReference = [&](const TRect& r) {
            fGrid->Canvas().SetBrushColor(kYellow);
            fGrid->Canvas().TextOut(r.Left + 2, r.Top + 2, text);
        };
        const QImage before = Grab(*fGrid);
        fPaintTestCell = [&](const TRect& r) {
            fGrid->Canvas().SetBrushColor(kYellow);
            if (fill)
                DrawCellText(*fGrid, r, text);
            else
                DrawCellTextAligned(*fGrid, r, text, TAlignment(alignment));
        };
        const QImage after = Grab(*fGrid);

        const TRect cell = fGrid->CellRect(1, 1);
        const TRect ref = fGrid->CellRect(0, 0);
        QCOMPARE(cell.Width(), w + widthBeyondText);
        if (!text.isEmpty()) {
            QCOMPARE(after.pixelColor(ref.Left + 1, ref.Top + 2), kBase);
            QVERIFY(after.pixelColor(ref.Left + 2, ref.Top + 2) != kBase);
        }
        const int x0 = cell.Left + expectedOffset;
        const TRect textBox{x0, cell.Top + 2, x0 + w, cell.Top + 2 + h};
        for (int y = cell.Top - 2; y < cell.Bottom + 6; ++y) {
            for (int x = cell.Left - 4; x < cell.Right + 8; ++x) {
                QColor expected = before.pixelColor(x, y);
                if (cell.Contains(x, y) && textBox.Contains(x, y))
                    expected =
                        after.pixelColor(ref.Left + 2 + x - x0, ref.Top + 2 + y - textBox.Top);
                else if (cell.Contains(x, y) && fill)
                    expected = kYellow;
                if (after.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(Describe(after, x, y) + ", expected " + expected.name()));
            }
        }
    }

    void imagePlacement_data() {
        QTest::addColumn<bool>("topRight");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("cellWidth");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<QPoint>("expectedOffset"); // picture's top left - cell's top left

        QTest::newRow("left") << false << int(taLeftJustify) << 40 << QSize(13, 16) << QPoint(0, 1);
        QTest::newRow("right") << false << int(taRightJustify) << 40 << QSize(13, 16)
                               << QPoint(27, 1);
        QTest::newRow("centre") << false << int(taCenter) << 40 << QSize(13, 16) << QPoint(13, 1);
        QTest::newRow("unknown alignment is left")
            << false << 7 << 40 << QSize(13, 16) << QPoint(0, 1);
        QTest::newRow("centre, taller than the row reaches out above and below")
            << false << int(taCenter) << 40 << QSize(16, 25) << QPoint(12, -3);
        QTest::newRow("centre, wider than the cell is not clipped")
            << false << int(taCenter) << 10 << QSize(15, 16) << QPoint(-2, 1);
        QTest::newRow("top right") << true << 0 << 40 << QSize(13, 16) << QPoint(25, 1);
        QTest::newRow("top right, as wide as the cell")
            << true << 0 << 40 << QSize(39, 16) << QPoint(-1, 1);
    }

    // The picture's inside lands at the expected place; its transparent frame leaves the cell as
    // it was; grid lines are painted over it.
    void imagePlacement() {
        QFETCH(bool, topRight);
        QFETCH(int, alignment);
        QFETCH(int, cellWidth);
        QFETCH(QSize, pictureSize);
        QFETCH(QPoint, expectedOffset);

        Layout(cellWidth, 18);
        const QPixmap picture = FramedPicture(pictureSize);
        const QImage before = Grab(*fGrid);
        fPaintTestCell = [&](const TRect& r) {
            if (topRight)
                DrawCellImageTopRight(*fGrid, r, picture);
            else
                DrawCellImage(picture, *fGrid, r, TAlignment(alignment));
        };
        const QImage after = Grab(*fGrid);

        const TRect cell = fGrid->CellRect(1, 1);
        const int x0 = cell.Left + expectedOffset.x();
        const int y0 = cell.Top + expectedOffset.y();
        const TRect inside{x0 + 1, y0 + 1, x0 + pictureSize.width() - 1,
                           y0 + pictureSize.height() - 1};
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                const QColor was = before.pixelColor(x, y);
                const QColor expected = inside.Contains(x, y) && was != kLine ? kGreen : was;
                if (after.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(Describe(after, x, y) + ", expected " + expected.name()));
            }
        }
    }

    void fitColWidthToNumber_data() {
        QTest::addColumn<qint64>("number");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QString>("widestText");

        QTest::newRow("zero") << qint64(0) << 8 << QStringLiteral("0");
        QTest::newRow("four digits") << qint64(1234) << 8 << QStringLiteral("1234");
        QTest::newRow("negative") << qint64(-17) << 8 << QStringLiteral("-17");
        QTest::newRow("twenty million rows") << qint64(20000000) << 8 << QStringLiteral("20000000");
        QTest::newRow("no margin") << qint64(5) << 0 << QStringLiteral("5");
    }

    void fitColWidthToNumber() {
        QFETCH(qint64, number);
        QFETCH(int, margin);
        QFETCH(QString, widestText);
        // What a cell painter did to the canvas font must not change the measurement.
        fGrid->Canvas().SetFontStyle(fsBold);
        FitColWidthToNumber(*fGrid, 0, number, margin);
        QCOMPARE(fGrid->ColWidth(0),
                 QFontMetrics(fGrid->font()).horizontalAdvance(widestText) + margin);
    }

    void stretchColToClientWidth_data() {
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("expected");

        QTest::newRow("name column takes the rest")
            << 400 << QList<int>{20, 250, 70, 60, 60} << 1 << 1 << 185;
        QTest::newRow("first column") << 200 << QList<int>{10, 50, 50} << 0 << 1 << 97;
        QTest::newRow("other columns fill the client: zero")
            << 150 << QList<int>{50, 64, 97} << 1 << 1 << 0;
        QTest::newRow("other columns wider than the client: negative")
            << 100 << QList<int>{50, 64, 60} << 1 << 1 << -13;
        QTest::newRow("two-pixel lines") << 200 << QList<int>{20, 64, 30} << 1 << 2 << 144;
    }

    void stretchColToClientWidth() {
        QFETCH(int, clientWidth);
        QFETCH(QList<int>, widths);
        QFETCH(int, col);
        QFETCH(int, lineWidth);
        QFETCH(int, expected);

        fGrid->resize(clientWidth, 120);
        fGrid->SetColCount(int(widths.size()));
        fGrid->SetGridLineWidth(lineWidth);
        for (int c = 0; c < widths.size(); ++c)
            fGrid->SetColWidth(c, widths[c]);
        QTRY_COMPARE(fGrid->ClientWidth(), clientWidth);

        StretchColToClientWidth(*fGrid, col);
        QCOMPARE(fGrid->ColWidth(col), expected);
        // A width of zero or less shows nothing of the column.
        QCOMPARE(fGrid->CellRect(col, 0).IsEmpty(), expected <= 0);
    }
};

QTEST_MAIN(TestGridPaintHelpers)
#include "test_grid_paint_helpers.moc"
