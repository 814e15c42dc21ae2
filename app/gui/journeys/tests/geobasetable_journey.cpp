// "Таблицы геобазы" shows a layer of the demo's map with its columns named,
// not with the names the layer's table keeps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "app/gui/journeys/journey.h"

namespace pelta::journey {
namespace {

TEST(GeobaseTableJourney, TheBuildingsLayerShowsItsColumnsCaptioned) {
    run([](User& user) {
        user.startPelta();
        user.menu({"Справочники", "Таблицы геобазы"});
        user.waitForWindow("Выберите таблицу объектов геобазы");
        // The pick is made by typed text, and the window awaited after OK carries the same words
        // as its title.
        user.type("Здания");
        user.press("OK");
        user.waitForWindow("Здания");
        user.grab("geobase-buildings-table");
        // The lambda hands back plain strings, so the checks below hold no pointer into the
        // table's widgets or model.
        const QStringList headings = user.look([] {
            QStringList texts;
            for (QTableView* table : QApplication::activeWindow()->findChildren<QTableView*>()) {
                // Hidden tables are passed over, so only headings of tables on screen are
                // collected.
                if (!table->isVisible())
                    continue;
                // The headings come from the model, so a column the view hides or has scrolled out
                // of sight counts too.
                for (int column = 0; column < table->model()->columnCount(); ++column)
                    texts << table->model()->headerData(column, Qt::Horizontal).toString();
            }
            return texts;
        });
        // Only presence is checked: the order of the columns and further columns beside these four
        // do not matter.
        for (const char* caption : {"Улица", "Номер дома", "Этажность", "Узел"})
            EXPECT_TRUE(headings.contains(QString::fromUtf8(caption)))
                << caption << ": " << headings.join(", ").toStdString();
        // The match is on the whole heading and is case-sensitive.
        for (const char* name : {"NAME_STREE", "NUMBER_1", "ETAG", "UZEL"})
            EXPECT_FALSE(headings.contains(QString::fromUtf8(name))) << name;
        // The outline is not shown as text.
        const QString outline = user.look([] {
            // Takes the first row's cell under the first "Геометрия" heading found in a visible
            // table.
            for (QTableView* table : QApplication::activeWindow()->findChildren<QTableView*>())
                if (table->isVisible())
                    for (int column = 0; column < table->model()->columnCount(); ++column)
                        if (table->model()->headerData(column, Qt::Horizontal).toString() == "Геометрия")
                            return table->model()->index(0, column).data().toString();
            // Without such a column the result is empty, which differs from the expected text, so
            // the check below fails instead of passing unnoticed.
            return QString();
        });
        EXPECT_EQ(outline, QStringLiteral("(двоичные данные)"));
    });
}

} // namespace
} // namespace pelta::journey
