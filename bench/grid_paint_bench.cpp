// Scrolling a draw grid of twenty million rows the way a user does: page down through it, jump
// around in it, drag the scroll box, and paint the screen each time. Prints milliseconds per
// painted screen. Runs on the offscreen platform unless another one is chosen.

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <functional>
#include <random>

#include "gridpaint/DrawGrid.h"
#include "gridpaint/QuorvelGridUtils.h"

using namespace mirvan;

namespace {

constexpr int kRows = 20'000'000;
constexpr int kCols = 12;

void Report(const char* aScenario, int aScreens, qint64 aNanoseconds) {
    std::printf("%-40s %6d screens  %8.3f ms/screen\n", aScenario, aScreens,
                double(aNanoseconds) / 1e6 / aScreens);
}

void Measure(TDrawGrid& aGrid, const char* aScenario, int aScreens,
             const std::function<void(int)>& aStep) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < aScreens; ++i) {
        aStep(i);
        aGrid.Repaint();
    }
    Report(aScenario, aScreens, timer.nsecsElapsed());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TDrawGrid grid;
    grid.resize(1280, 900);
    grid.SetColCount(kCols);
    grid.SetRowCount(kRows);
    grid.SetDefaultRowHeight(18);
    grid.SetDefaultColWidth(100);
    grid.SetOptions(goColSizing | goColMoving | goThumbTracking);
    FitColWidthToNumber(grid, 0, kRows, 8);
    // Painted like the line view: row numbers right-aligned, a bold current row, texts per cell.
    const QString field = QStringLiteral("2024-05-17 12:34:56.789 server worker");
    grid.OnDrawCell = [&](int c, int r, const TRect& rect, TGridDrawState) {
        if (r == 0) {
            DrawCellText(grid, rect, QStringLiteral("Column %1").arg(c));
            return;
        }
        if (r == grid.Row()) grid.Canvas().SetFontStyle(fsBold);
        if (c == 0)
            DrawCellTextAligned(grid, rect, QString::number(r), taRightJustify);
        else
            DrawCellText(grid, rect, field);
    };
    grid.show();
    app.processEvents();

    std::printf("%d rows, %d columns, client %d x %d, %d rows a screen\n", kRows, kCols,
                grid.ClientWidth(), grid.ClientHeight(), grid.VisibleRowCount());
    Measure(grid, "page down", 500,
            [&](int) { grid.FocusCell(1, grid.Row() + grid.VisibleRowCount()); });
    std::mt19937 random(17);
    std::uniform_int_distribution<int> anyRow(1, kRows - 1);
    Measure(grid, "jump to a random row", 500, [&](int) { grid.FocusCell(1, anyRow(random)); });
    QScrollBar* bar = grid.verticalScrollBar();
    Measure(grid, "drag the scroll box top to bottom", 500,
            [&](int i) { bar->setValue(int(int64_t{bar->maximum()} * i / 499)); });
    // The grid's own share: backgrounds and lines without cell contents.
    grid.OnDrawCell = nullptr;
    grid.FocusCell(1, 1);
    Measure(grid, "page down, empty cells", 500,
            [&](int) { grid.FocusCell(1, grid.Row() + grid.VisibleRowCount()); });
    return 0;
}
