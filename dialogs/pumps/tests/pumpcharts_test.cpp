// The chart dialogs off screen: the file, printer and clipboard outputs, the
// number format under a Russian locale, the incomplete-data message and the
// trimming picked on the chart.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <clocale>

#include "dialogs/pumps/pumpcharts.h"
#include "dialogs/pumps/tests/chartfixture.h"

namespace pelta::dialogs::pumps {
namespace {

using testing::application;
using testing::fixturePump;
using testing::takeMessages;

// Paths drawn with each stroke colour of width 3 in an SVG document.
std::map<QString, int> curvePaths(const QByteArray& svg, QString* error) {
    std::map<QString, int> paths;
    QXmlStreamReader reader(svg);
    // One entry for each open element, holding the curve colour in force there; empty means that
    // paths at this level are not counted.
    std::vector<QString> strokes;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            // A child starts with its parent's colour, since SVG strokes are inherited from an
            // enclosing group.
            QString stroke = strokes.empty() ? QString() : strokes.back();
            // A stroke of width 3 sets the colour, and a stroke of another or no stated width
            // clears it, so thinner lines such as a grid do not count. An element without a stroke
            // attribute keeps the inherited colour.
            if (attributes.hasAttribute(QStringLiteral("stroke")) &&
                attributes.value(QStringLiteral("stroke-width")) == QStringLiteral("3"))
                stroke = attributes.value(QStringLiteral("stroke")).toString();
            else if (attributes.hasAttribute(QStringLiteral("stroke")))
                stroke.clear();
            // Pushed for every start element, even with an empty colour, because every end element
            // pops one entry.
            strokes.push_back(stroke);
            if (reader.name() == QStringLiteral("path") && !stroke.isEmpty())
                ++paths[stroke];
        } else if (reader.isEndElement()) {
            strokes.pop_back();
        }
    }
    // Malformed XML also ends the loop, so the caller has to look at `error` before relying on the
    // counts; it is left untouched on success.
    if (reader.hasError())
        *error = reader.errorString();
    return paths;
}

TEST(PumpChartOutput, SvgFileHoldsTheThreeCurves) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraph chart(&pump, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("graph.svg"));
    ASSERT_TRUE(chart.saveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto paths = curvePaths(file.readAll(), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // count() on the map asks whether the colour occurs, so 1 means at least one path in that
    // colour, however many segments the curve was drawn in.
    EXPECT_EQ(paths.count(QStringLiteral("#ff0000")), 1u);
    EXPECT_EQ(paths.count(QStringLiteral("#00d56a")), 1u);
    EXPECT_EQ(paths.count(QStringLiteral("#8080ff")), 1u);
    EXPECT_TRUE(takeMessages().isEmpty());
}

TEST(PumpChartOutput, PdfPrintCarriesTheTitleAndTheAxisLabels) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraph chart(&pump, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("graph.pdf"));
    ASSERT_TRUE(chart.saveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    // The checks above need no tools; only the look into the PDF's text is skipped when poppler is
    // absent. Finding pdftotext stands for pdfinfo too, as both come in the same package.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished());
    // pdfinfo prints the document's metadata, so this checks the title property and not text on
    // the page.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QStringLiteral("Характеристики насоса : СЭ 500-70")));
    QProcess text;
    // The dash makes pdftotext write to standard output instead of a file.
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished());
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains(QStringLiteral("H, м"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("N, кВт"))) << words.toStdString();
}

TEST(PumpChartOutput, UnwritableFileIsNamedInAMessage) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraph chart(&pump, nullptr);
    // The message list is shared by the whole process, so it is emptied first; otherwise leftovers
    // would spoil the count of exactly one below.
    takeMessages();
    for (const char* name : {"/graph.svg", "/graph.pdf"}) {
        const QString path = QStringLiteral("/nonexistent-folder") + QString::fromLatin1(name);
        EXPECT_FALSE(chart.saveToFile(path));
        const QStringList messages = takeMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(path));
    }
    // A printer that cannot start its document.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/print.pdf"));
    EXPECT_FALSE(chart.printTo(printer));
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("Error StartDoc")});
}

TEST(PumpChartOutput, ReportModeFileAndClipboardCarryTheReport) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraphApr chart(&pump, nullptr);
    // From here on the chart is in report mode, in which a .txt file and the clipboard are
    // expected to carry the same text as WriteReport().
    chart.ToggleReportMode();
    const std::string report = chart.WriteReport();
    ASSERT_NE(report.find("\nТип насоса :СЭ 500-70\n"), std::string::npos);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("otchet.txt"));
    ASSERT_TRUE(chart.saveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.toStdString(), report);
    // Line ends stay bare line feeds; a file opened in text mode on Windows would gain carriage
    // returns.
    EXPECT_FALSE(bytes.contains('\r'));

    chart.copyToClipboard();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
    EXPECT_EQ(data->text().toStdString(), report);

    // Back in chart mode the clipboard must hold the picture without the report, so text left from
    // the first copy would fail here.
    chart.ToggleReportMode();
    chart.copyToClipboard();
    // Fetched again because the second copy replaces the clipboard's data and the earlier pointer
    // may no longer be valid.
    data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_FALSE(data->hasText());
}

TEST(PumpChartOutput, NumbersUsePointsUnderARussianLocale) {
    application();
    // This locale writes a decimal comma, so formatting that follows the C locale would turn
    // 400.000 into 400,000.
    if (!std::setlocale(LC_ALL, "ru_RU.UTF-8"))
        GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    const PumpDataRecord pump = fixturePump();
    CGraphApr chart(&pump, nullptr);
    chart.ToggleReportMode();
    const QString svg = QString::fromUtf8(chart.chartSvg());
    // setlocale acts on the whole process, so the locale is put back before the checks and before
    // other tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(svg.contains(QStringLiteral("400.000"))) << svg.toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral("3000.000")));
    EXPECT_FALSE(svg.contains(QStringLiteral("400,000")));
}

TEST(PumpCharts, IncompleteDataIsSaidOnceAfterTheDialogIsShown) {
    application();
    PumpDataRecord empty = fixturePump();
    // Only the marks are cleared, the flow numbers stay. With no cell counted as given there is no
    // point left to fit, which makes the normal equations singular.
    empty.flowGiven.fill(false);
    CGraph chart(&empty, nullptr);
    EXPECT_TRUE(takeMessages().isEmpty()); // not before it is shown
    chart.show();
    // takeMessages() processes events, which lets a message put off until after show() arrive.
    QStringList messages = takeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QString::fromUtf8(kIncompleteDataMessage));
    // Both the widget's repaint and the image draw the chart again; neither may repeat the
    // message.
    for (int i = 0; i < 3; ++i) {
        chart.canvas()->repaint();
        chart.chartImage();
    }
    EXPECT_TRUE(takeMessages().isEmpty());
    EXPECT_EQ(chart.fit(CurveKind::Head).a0, 0); // holders keep their start values
}

TEST(PumpCharts, ApproximationHoldsTheSixFits) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraphApr chart(&pump, nullptr);
    const ApproximationFits& fits = chart.fits();
    // The points lie on the parabola itself, so the fit returns its coefficients apart from
    // floating-point error. That is why the tolerance can be far tighter than for the catalogue's
    // rounded points.
    EXPECT_NEAR(fits.nominal(CurveKind::Head).a0, 87.5, 1e-7);
    // 2500 of 3000 rpm: a0 scaled by (5/6)^2.
    EXPECT_NEAR(fits.given(CurveKind::Head).a0, 87.5 * 25 / 36, 1e-7);
    EXPECT_TRUE(
        chart.windowTitle().startsWith(QStringLiteral("Пересчет характеристик насоса : СЭ 500-70 ( ")));
}

// The pixel of a duty point on the trimming chart of the fixture pump:
// x max 1.2 * 650 = 780, 39 t/h per cell (NiceStep 780/20 -> 40); y max
// 1.2 * 87.8, 5 m per cell.
QPoint dutyPixel(double q, double h) {
    const double xUnits = 40, yUnits = 5;
    // Flow is rounded up to the right and head up the screen, where y falls, so a point between
    // pixels never lands below the wanted values, which the chart truncates to whole numbers. For
    // (400, 60) no rounding occurs: the point is exactly 10 cells right and 12 cells up.
    return QPoint(
        static_cast<int>(std::ceil(CGraphTemplate::kLeft + q * CGraphTemplate::kStepX / xUnits)),
        static_cast<int>(std::floor(CGraphTemplate::kBottom - h * CGraphTemplate::kStepY / yUnits)));
}

TEST(PumpCharts, TrimmingPickedOnTheChart) {
    application();
    const PumpDataRecord pump = fixturePump();
    CGraphR chart(&pump, nullptr);
    // There is no trimmed diameter to accept until a point has been picked.
    EXPECT_FALSE(chart.acceptButton()->isEnabled());
    chart.pickPoint(dutyPixel(400, 60));
    EXPECT_EQ(chart.dutyFlow(), 400);
    EXPECT_EQ(chart.dutyHead(), 60);
    ASSERT_TRUE(chart.result().met);
    // 87.5 + 0.01 Q - 7e-5 Q^2 = 60/160000 Q^2.
    const double k = 60.0 / 160000, a = -7e-5 - k;
    // The positive root of a Q^2 + 0.01 Q + 87.5 = 0. As a = -4.45e-4 is negative, the minus sign
    // before the square root gives it: -0.3948 - 0.01 over -8.9e-4 is about 455 t/h, to the right
    // of the duty flow of 400.
    const double q1 = (-0.01 - std::sqrt(0.0001 - 4 * a * 87.5)) / (2 * a);
    EXPECT_NEAR(chart.result().curveFlow, q1, 1e-9);
    EXPECT_TRUE(chart.acceptButton()->isEnabled());
    EXPECT_TRUE(takeMessages().isEmpty());

    // At 2 t/h per pixel from x = 65 the flow is again 400, so it is the head alone, truncated to
    // 0, that gets the point refused.
    chart.pickPoint(QPoint(265, CGraphTemplate::kBottom - 1)); // 5/14 m, under 1 m
    EXPECT_EQ(takeMessages(), QStringList{QString::fromUtf8(kPointTooSmallMessage)});
    EXPECT_NEAR(chart.result().curveFlow, q1, 1e-9); // the previous results stay
    EXPECT_TRUE(chart.acceptButton()->isEnabled());

    // A rising head curve H = 10 + 1e-4 Q^2 never meets the flatter parabola
    // through (600, 30) (k = 8.3e-5): y max 62.7, 3 m per cell.
    PumpDataRecord rising = fixturePump();
    // Setting 10 + 1e-4 Q^2 equal to 30 / 360000 Q^2 gives a negative Q^2, so there is no real
    // intersection. The top of the axis follows from the last point: 1.2 * (10 + 42.25) = 62.7.
    for (int i = 0; i < kPointCount; ++i)
        rising.head[i] = 10 + 1e-4 * rising.flow[i] * rising.flow[i];
    CGraphR missing(&rising, nullptr);
    // 300 pixels to the right are 600 t/h, and 30 m at 3 m per 14-pixel cell are 140 pixels up
    // from the base line at 376.
    missing.pickPoint(QPoint(65 + 300, static_cast<int>(std::floor(376 - 30 * 14 / 3.0))));
    EXPECT_EQ(missing.dutyFlow(), 600);
    EXPECT_EQ(missing.dutyHead(), 30);
    ASSERT_FALSE(missing.result().met);
    EXPECT_EQ(takeMessages(), QStringList{QString::fromUtf8(kNoIntersectionMessage)});
    // Without an intersection there is no diameter that could be stored, so accepting stays
    // blocked.
    EXPECT_FALSE(missing.acceptButton()->isEnabled());
    missing.ToggleReportMode();
    const QString svg = QString::fromUtf8(missing.chartSvg());
    // Results that were not calculated must appear as a dash, both in the drawn report and in its
    // text, and never as a printed NaN.
    EXPECT_FALSE(svg.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    EXPECT_TRUE(svg.contains(QStringLiteral("—")));
    EXPECT_FALSE(QString::fromStdString(missing.WriteReport()).contains(QStringLiteral("nan")));
    // QDialog turns Escape into a call of reject(), so calling it directly stands in for the key
    // press.
    chart.ToggleReportMode();
    // Escape in report mode goes back to the chart.
    chart.reject();
    EXPECT_EQ(chart.reportMode(), 0);
}

} // namespace
} // namespace pelta::dialogs::pumps
