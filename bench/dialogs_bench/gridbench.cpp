// The parameter grid's set-up of a page: declaring `rows` field rows,
// filling their numbers, captions, values and units and fitting the column
// widths, beside filling a plain QTableWidget with the same texts; each
// widget made before and destroyed after its timed part.

#include "bench/dialogs_bench/gridbench.h"

#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "dialogs/framework/combowindow.h"
#include "dialogs/framework/editgrid.h"
#include "dialogs/framework/strovaapp.h"

using namespace pelta;

namespace {

// Four parallel lists, one per grid column: index i of each belongs to the same field row. They
// are built once, before any timing, so formatting the strings costs neither widget anything and
// both show identical texts.
struct PageTexts {
    std::vector<std::string> number, caption, value, unit;
};

PageTexts pageTexts(int rows) {
    PageTexts t;
    for (int r = 1; r <= rows; ++r) {
        t.number.push_back(std::to_string(r));
        t.caption.push_back("Параметр элемента номер " + std::to_string(r));
        // std::to_string of a double writes six decimals, so row 1 gives "1.250000" and row 2
        // "2.500000".
        t.value.push_back(std::to_string(r * 1.25));
        t.unit.push_back(r % 2 ? "м" : "т/ч");
    }
    return t;
}

} // namespace

QApplication& benchApplication() {
    // The platform is picked while QApplication is constructed, so the variable has to be set
    // before that. An empty value counts as unset.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than locals. The application is made on the first call, and later calls return
    // the same one.
    static int argc = 1;
    static char name[] = "dialogs_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

int gridSetup(int rows, int passes) {
    benchApplication();
    const PageTexts t = pageTexts(rows);
    const char* headers[] = {"№", "Наименование", "Значение", "Ед.изм."};
    dialogs::strovaApp().createSharedResources();

    double gridSeconds = 0;
    double plainSeconds = 0;
    // Larger than a real pass could take, so the first counted pass replaces it.
    double gridBest = 1e9;
    double plainBest = 1e9;
    // The loop runs passes + 1 times: with 50 passes there are 51 rounds, and the sums, divided by
    // 50 below, leave out round 0.
    for (int pass = 0; pass <= passes; ++pass) { // pass 0 warms up
        {
            dialogs::CEditGrid grid;
            auto* combo = new dialogs::CComboWindow;
            combo->InitLists(1);
            const auto start = benchsupport::Clock::now();
            // The extra row is row 0; the field rows run from 1 to rows.
            grid.SetupGrid(4, rows + 1, combo, &dialogs::strovaApp().gridColours(), 1, nullptr);
            for (int c = 0; c < 4; ++c)
                grid.SetColumnHeader(c, headers[c]);
            for (int r = 1; r <= rows; ++r) {
                // Grid rows count from 1 and the texts from 0: row 1 takes t.number[0].
                const std::size_t i = static_cast<std::size_t>(r - 1);
                grid.SetCell(0, r, t.number[i], 0);
                grid.SetCell(1, r, t.caption[i], 0);
                grid.SetCell(3, r, t.unit[i], 0);
                grid.SetCellValueKinds(2, r, 5, 0);
                grid.AddFieldRow(2, r, 13, "p" + t.number[i], 0);
                grid.SetCell(2, r, t.value[i], 0);
            }
            // The fit is inside the timed part, although the plain table has no such step, so the
            // ratio charges it to the grid.
            grid.AutoFitColumns();
            // Read before the block closes, which keeps the grid's destruction out of the time.
            const double seconds = benchsupport::secondsSince(start);
            if (pass > 0) {
                gridSeconds += seconds;
                gridBest = std::min(gridBest, seconds);
            }
        }
        {
            QTableWidget table;
            const auto start = benchsupport::Clock::now();
            table.setColumnCount(4);
            // Headers are kept apart from the rows here, so no extra row is needed and r starts at
            // 0.
            table.setRowCount(rows);
            for (int c = 0; c < 4; ++c)
                table.setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(headers[c])));
            for (int r = 0; r < rows; ++r) {
                const std::size_t i = static_cast<std::size_t>(r);
                // The table takes ownership of its items, so nothing is deleted here; allocating
                // them is part of the timed work.
                table.setItem(r, 0, new QTableWidgetItem(QString::fromStdString(t.number[i])));
                table.setItem(r, 1, new QTableWidgetItem(QString::fromStdString(t.caption[i])));
                table.setItem(r, 2, new QTableWidgetItem(QString::fromStdString(t.value[i])));
                table.setItem(r, 3, new QTableWidgetItem(QString::fromStdString(t.unit[i])));
            }
            const double seconds = benchsupport::secondsSince(start);
            if (pass > 0) {
                plainSeconds += seconds;
                plainBest = std::min(plainBest, seconds);
            }
        }
    }
    std::printf("parameter grid of %d rows (%d passes)\n", rows, passes);
    // The best pass of each is the least disturbed by other work on the machine.
    std::printf("                          mean         best\n");
    std::printf("  declare, fill, fit   %8.3f ms  %8.3f ms\n", gridSeconds / passes * 1e3, gridBest * 1e3);
    std::printf("  plain QTableWidget   %8.3f ms  %8.3f ms\n", plainSeconds / passes * 1e3, plainBest * 1e3);
    // The second ratio sets the fastest grid pass against the fastest plain one, which may come
    // from different rounds.
    std::printf("  ratio                %8.2f     %8.2f    (target within 2)\n", gridSeconds / plainSeconds,
                gridBest / plainBest);
    return 0;
}
