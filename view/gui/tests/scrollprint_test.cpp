#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include "platform/fs/tempfolder.h"
#include "platform/profile/profile.h"
#include "platform/prompt/scriptedprompter.h"
#include "scrolltestview.h"
#include "view/gui/printdialogs.h"
#include "view/gui/printersettings.h"

namespace pelta::view {
namespace {

using testing::application;
using testing::settle;
using testing::SquaresView;

// One black disc of 400 world units across, centred on (1000, 500).
class DiscView : public CScroll {
protected:
    void Draw(DrawingBackend& target) override {
        SelectPen(target, 0x000000, 1);
        SelectBrush(target, 0x000000);
        const Pixel a = transform().WorldToClient(800, 300);
        const Pixel b = transform().WorldToClient(1200, 700);
        target.ellipse({a.x, a.y, b.x, b.y});
    }
};

std::unique_ptr<prompt::ScriptedPrompter> script() {
    return std::make_unique<prompt::ScriptedPrompter>(
        [](const std::string& problem) { ADD_FAILURE() << problem; });
}

// A4 without margins into a PDF file.
void toPdf(QPrinter& printer, const std::filesystem::path& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The pages of the PDF file the printer wrote; -1 when it cannot be read.
int pdfPages(const QPrinter& printer) {
    QFile pdf(printer.outputFileName());
    if (!pdf.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = pdf.readAll();
    return static_cast<int>(bytes.count("/Type /Page") - bytes.count("/Type /Pages"));
}

// A 400 × 300 view at scale 3 with world (0, 0) at the top left.
class ScrollPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        view.resize(400, 300);
        view.show();
        settle();
        ASSERT_TRUE(view.SetScale(3, 0, 0));
        view.ScrollToWorld(0, 0);
        view.printMargins() = {1000, 1000, 1000, 1000};
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void selectFragment(QPoint from, QPoint to) {
        view.commandAction(15231)->trigger();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton);
    }
    QApplication& app = application();
    SquaresView view;
};

TEST_F(ScrollPrintTest, CopyPutsSvgOfTheFragmentsScreenSizeAndPngOnTheClipboard) {
    QAction* copy = view.commandAction(57634);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEnabled());
    // A click without a drag is a fragment of nothing: there is nothing to copy.
    selectFragment({50, 50}, {50, 50});
    EXPECT_FALSE(copy->isEnabled());
    selectFragment({10, 20}, {310, 170}); // world (30, 60)–(930, 510): 900 × 450
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(view.interaction().fragmentSelected());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    EXPECT_TRUE(data->hasImage());
    const QString svg = QString::fromUtf8(data->data("image/svg+xml"));
    // 900 world units at scale 3 are 300 screen pixels: 300 / dpi inches.
    const double dpi = view.viewport()->logicalDpiX();
    const QRegularExpression size(QStringLiteral("width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\""));
    const QRegularExpressionMatch match = size.match(svg);
    ASSERT_TRUE(match.hasMatch()) << svg.left(400).toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), 300 / dpi * 25.4, 0.3);
    EXPECT_NEAR(match.captured(2).toDouble(), 150 / dpi * 25.4, 0.3);
    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(image.width(), static_cast<int>(900 / (3 * dpi / 96)));
    // Square 1 (world 0..100) is cut at (30, 60): its colour fills the picture's top left corner.
    EXPECT_EQ(image.pixelColor(15, 8), QColor(0x40, 0x80, 0xC0));
}

TEST_F(ScrollPrintTest, PrintToPdfHasTheComputedPagesAtTheChosenScale) {
    fs::TempFolder folder("view-print");
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, folder.path() / "squares.pdf");
    WorldRect offered;
    double proposed = 0;
    // The whole world at 1:100: 2000 world cm is 200 mm at 1:100 ×1.05 = 190.5 mm of paper.
    const std::optional<PrintJob> job = view.PreparePrintPages(printer, [&](WorldRect& rect, double& scale) {
        offered = rect;
        proposed = scale;
        rect = {0, 0, 2000, 1000};
        scale = 100;
        return true;
    });
    ASSERT_TRUE(job);
    EXPECT_GT(proposed, 0);
    // A wider area than tall goes landscape: 297 × 210 mm less 10 mm margins = 277 × 190 mm usable.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(job->scale, 105);
    // 2000 × 1050 / 105 = 20000 hundredths of a millimetre across: (20000 − 5) / 27700 + 1 = 1;
    // 10000 down: 1. At 1:50 the area is 40000 × 20000: 2 × 2 pages.
    EXPECT_EQ(job->pages(), 1);
    const std::optional<PrintJob> big = view.PreparePrintPages(printer, [](WorldRect& rect, double& scale) {
        rect = {0, 0, 2000, 1000};
        scale = 50;
        return true;
    });
    ASSERT_TRUE(big);
    EXPECT_EQ(big->across, 2);
    EXPECT_EQ(big->down, 2);
    EXPECT_EQ(view.PrintJobOn(printer, *big), 4);
    EXPECT_EQ(pdfPages(printer), 4);
}

TEST_F(ScrollPrintTest, PrintParametersGiveTheScaleAndAreaOfTheNextPrint) {
    // A scheme of 400 × 300 m; the window shows 1200 × 900 world cm of it.
    view.SetWorldExtents(0, 0, 40000, 30000);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PrintScaleDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->findChild<QPushButton*>("control15301")->click();
        dialog->scaleList()->setEditText("500");
        dialog->accept();
    });
    view.commandAction(15329)->trigger();
    fs::TempFolder folder("view-print-parameters");
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, folder.path() / "scheme.pdf");
    WorldRect offered;
    double offeredScale = 0;
    const std::optional<PrintJob> job = view.PreparePrintPages(printer, [&](WorldRect& rect, double& scale) {
        offered = rect;
        offeredScale = scale;
        return true;
    });
    ASSERT_TRUE(job);
    EXPECT_EQ(offeredScale, 500);
    EXPECT_EQ(offered.x2, 40000);
    EXPECT_EQ(offered.y2, 30000);
    // Landscape A4 less 10 mm margins: 27700 × 19000 hundredths of a millimetre. At 1:500 × 1.05
    // 40000 world cm are 40000 × 1050 / 525 = 80000 units: (80000 − 5) / 27700 + 1 = 3 across;
    // 60000 down: (60000 − 5) / 19000 + 1 = 4. The proposed scale would fit one sheet.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(job->across, 3);
    EXPECT_EQ(job->down, 4);
    EXPECT_EQ(view.PrintJobOn(printer, *job), 12);
    EXPECT_EQ(pdfPages(printer), 12);
}

TEST_F(ScrollPrintTest, PagesTileTheAreaWithoutGapOrOverlap) {
    // Paper of 100 × 100 mm at 254 dpi with no border and no margins: 1000 units a page.
    // At 1:10 × 1.05 a unit is 0.105 world cm: 2000 world cm are 19048 units, 20 pages across.
    view.printMargins() = {0, 0, 0, 0};
    PrintTarget target;
    target.dpiX = target.dpiY = 254;
    target.pageRect = {0, 0, 1000, 1000};
    target.paperWidth = target.paperHeight = 1000;
    const PrintJob job = printJob({0, 0, 2000, 1000}, 10, usableArea(1000, 1000, view.printMargins()));
    ASSERT_EQ(job.across, 20);
    ASSERT_EQ(job.down, 10);
    // Square 1 lies on page 1 at (0, 0); square 2 (world x 200) starts 200 / 0.105 = 1904.8 units
    // in: on page 2 at x 904.
    QImage page(1000, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        view.PrintPage(painter, target, job, 1);
    }
    const QColor square(0x40, 0x80, 0xC0);
    EXPECT_NE(page.pixelColor(900, 500), square);
    EXPECT_EQ(page.pixelColor(910, 500), square);
}

TEST_F(ScrollPrintTest, DifferentResolutionsPrintACircleAsACircle) {
    DiscView disc;
    disc.resize(400, 300);
    ASSERT_TRUE(disc.SetScale(5, 0, 0));
    disc.printMargins() = {0, 0, 0, 0};
    // A4 at 600 dpi across and 300 down, without border: 4960 × 3507 device units.
    PrintTarget target;
    target.dpiX = 600;
    target.dpiY = 300;
    target.pageRect = {0, 0, 4960, 3507};
    QImage page(4960, 3507, QImage::Format_RGB32);
    page.fill(Qt::white);
    const PrintJob job = printJob({0, 0, 2000, 1000}, 1000, usableArea(2100, 2970, disc.printMargins()));
    {
        QPainter painter(&page);
        disc.PrintPage(painter, target, job, 0);
    }
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); y += 1)
        for (int x = 0; x < page.width(); x += 1)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // 400 world cm at 1:1050 is 3.81 mm: 90 device units across at 600 dpi, 45 down at 300 dpi.
    const double inchesAcross = (right - left + 1) / 600.0, inchesDown = (bottom - top + 1) / 300.0;
    // The outline's pen adds a few units to the 0.15 inch of the disc.
    EXPECT_NEAR(inchesAcross, 400 / 1050.0 / 2.54, 0.015);
    EXPECT_NEAR(inchesAcross, inchesDown, 0.01);
}

TEST_F(ScrollPrintTest, MarginsLargerThanTheSheetAreRefused) {
    auto s = script();
    s->expectMessageBox(prompt::Answer::Ok, "Поля страницы");
    prompt::ScopedPrompter scoped(std::move(s));
    // 150 mm a side leaves nothing of a sheet 297 mm wide.
    view.printMargins() = {15000, 1000, 15000, 1000};
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    bool asked = false;
    EXPECT_FALSE(view.PreparePrintPages(printer, [&](WorldRect&, double&) { return asked = true; }));
    EXPECT_FALSE(asked);
}

TEST_F(ScrollPrintTest, MoreThanAThousandPagesAsksFirst) {
    auto s = script();
    s->expectMessageBox(prompt::Answer::No, "листов");
    prompt::ScopedPrompter scoped(std::move(s));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_FALSE(view.PreparePrintPages(printer, [](WorldRect& rect, double& scale) {
        rect = {0, 0, 200000, 200000};
        scale = 1;
        return true;
    }));
}

TEST_F(ScrollPrintTest, PrintFragmentFixesTheScaleOffered) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Dialog 248: A3 landscape at 1:2000.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PrintFragmentDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->sheetList()->setCurrentIndex(1);
        dialog->landscape()->setChecked(true);
        dialog->scaleList()->setEditText("2000");
        dialog->accept();
    });
    view.commandAction(15369)->trigger();
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    ASSERT_TRUE(view.interaction().printFragmentFixed());
    const WorldRect f = view.interaction().fragment();
    EXPECT_DOUBLE_EQ(f.x2 - f.x1, 2000 * 420 * 0.1);
    EXPECT_DOUBLE_EQ(f.y2 - f.y1, 2000 * 297 * 0.1);
    double offered = 0;
    const std::optional<PrintJob> job = view.PreparePrintPages(printer, [&](WorldRect&, double& scale) {
        offered = scale;
        return true;
    });
    EXPECT_EQ(offered, 2000);
    ASSERT_TRUE(job);
}

TEST_F(ScrollPrintTest, ScaleDialogKeepsABadScaleOpenAndTakesTheWholeScheme) {
    for (const char* bad : {"0", "-5", "abc", "1e400"}) {
        auto s = script();
        s->expectMessageBox(prompt::Answer::Ok, "Масштаб");
        prompt::ScopedPrompter scoped(std::move(s));
        PrintScaleDialog dialog(nullptr, {0, 0, 100, 100}, {-50, -60, 2000, 1000}, 1000);
        dialog.scaleList()->setEditText(bad);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
    }
    PrintScaleDialog dialog(nullptr, {0, 0, 100, 100}, {-50, -60, 2000, 1000}, 1234.5);
    EXPECT_EQ(dialog.scaleList()->currentText(), "1234.5");
    EXPECT_EQ(dialog.scaleList()->count(), 6);
    dialog.findChild<QPushButton*>("control15301")->click();
    dialog.scaleList()->setEditText("2000");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.scale(), 2000);
    EXPECT_NEAR(dialog.rect().x1, -50, 1e-9);
    EXPECT_NEAR(dialog.rect().y2, 1000, 1e-9);
    // An area off the centimetre grid comes back as it was given.
    PrintScaleDialog kept(nullptr, {0.3, 10.125, 1234.567, 890.004}, {-50, -60, 2000, 1000}, 1000);
    kept.accept();
    ASSERT_EQ(kept.result(), QDialog::Accepted);
    EXPECT_EQ(kept.rect().x1, 0.3);
    EXPECT_EQ(kept.rect().y1, 10.125);
    EXPECT_EQ(kept.rect().x2, 1234.567);
    EXPECT_EQ(kept.rect().y2, 890.004);
}

TEST_F(ScrollPrintTest, ScaleDialogKeepsTheAreaInHiddenEditsInMetres) {
    // Edits 104..107 hold -y2, -y1, x1, x2 in metres: 30000.25 cm is 300.0025 m.
    PrintScaleDialog dialog(nullptr, {1234.5, -500, 40000, 30000.25}, {-50, -60, 2000, 1000}, 1000);
    const char* shown[] = {"-300.0025", "5", "12.345", "400"};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* edit = dialog.areaEdit(i);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->objectName(), QStringLiteral("control%1").arg(104 + i));
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_TRUE(edit->isHidden());
        EXPECT_EQ(edit->text(), shown[i]);
    }
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isHidden())
            labels << label->text();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"X", "Y"}));
    // "Всю схему" refreshes the edits: extents (-50, -60)–(2000, 1000) are -10, 0.6, -0.5, 20 m.
    dialog.wholeScheme();
    const char* whole[] = {"-10", "0.6", "-0.5", "20"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog.areaEdit(i)->text(), whole[i]) << i;
    // OK reads the edits back: y2 = first × −100, y1 = second × −100, x1 = third × 100, x2 = fourth × 100.
    dialog.areaEdit(0)->setText("-12.5");
    dialog.areaEdit(2)->setText("3");
    dialog.areaEdit(3)->setText("junk"); // not a number: the coordinate stays
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.rect().y2, 1250);
    EXPECT_DOUBLE_EQ(dialog.rect().y1, -60);
    EXPECT_DOUBLE_EQ(dialog.rect().x1, 300);
    EXPECT_DOUBLE_EQ(dialog.rect().x2, 2000);
}

TEST_F(ScrollPrintTest, FragmentDialogRefusesAScaleThatIsNoNumber) {
    auto s = script();
    s->expectMessageBox(prompt::Answer::Ok, "Масштаб");
    prompt::ScopedPrompter scoped(std::move(s));
    PrintFragmentDialog dialog(nullptr);
    dialog.sheetList()->setCurrentIndex(0);
    dialog.scaleList()->setEditText("много");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.scaleList()->setEditText("500");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.choice().scale, 500);
    EXPECT_EQ(dialog.choice().paperWidth, 210);
    EXPECT_EQ(dialog.choice().paperHeight, 297);
}

} // namespace
} // namespace pelta::view

namespace pelta::view {
namespace {

TEST_F(ScrollPrintTest, StoredMarginsShapeThePageGrid) {
    // The world area 2000 × 1000 at 1:100 × 1.05 is 20000 × 10000 hundredths of a millimetre on
    // landscape A4 (29700 × 21000). Pages across = (20000 − 5) / usable width + 1, down likewise.
    struct Case {
        const char* stored; // the profile's "Margin"; null: no entry
        PrintMargins margins;
        int across, down;
    };
    const Case cases[] = {
        {nullptr, {0, 0, 0, 0}, 1, 1},               // no entry: no margins, 29700 × 21000
        {"5000 0 5000 0", {5000, 0, 5000, 0}, 2, 1}, // 19700 wide: 19995 / 19700 + 1 = 2
        {"0 6000 0 6000", {0, 6000, 0, 6000}, 1, 2}, // 9000 high: 9995 / 9000 + 1 = 2
        {"100 200 300 400", {100, 200, 300, 400}, 1, 1},
    };
    fs::TempFolder folder("view-print-margins");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        const std::string file = (folder.path() / "pelta.ini").string();
        std::filesystem::remove(file);
        auto profile = profile::Profile::atFile(file);
        if (c.stored)
            profile.writeString("Settings", "Margin", c.stored);
        {
            SquaresView own;
            own.attachProfile(profile);
            EXPECT_EQ(own.printMargins(), c.margins);
            QPrinter printer(QPrinter::HighResolution);
            toPdf(printer, folder.path() / "margins.pdf");
            const std::optional<PrintJob> job =
                own.PreparePrintPages(printer, [](WorldRect& rect, double& scale) {
                    rect = {0, 0, 2000, 1000};
                    scale = 100;
                    return true;
                });
            ASSERT_TRUE(job);
            EXPECT_EQ(job->across, c.across);
            EXPECT_EQ(job->down, c.down);
        }
        // The view writes the margins back as it goes.
        const PrintMargins& m = c.margins;
        EXPECT_EQ(profile.getString("Settings", "Margin"),
                  std::to_string(m.left) + " " + std::to_string(m.top) + " " + std::to_string(m.right) + " " +
                      std::to_string(m.bottom));
    }
}

TEST_F(ScrollPrintTest, PageSetupMarginsReachTheProfileAndThePrint) {
    fs::TempFolder folder("view-page-setup");
    auto profile = profile::Profile::atFile((folder.path() / "pelta.ini").string());
    profile.writeString("Settings", "Margin", "1000 1000 1000 1000");
    auto own = std::make_unique<SquaresView>();
    own->attachProfile(profile);
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        // The dialog starts from the stored 10 mm; the user types others, in millimetres.
        if (auto* units = dialog->findChild<QComboBox*>("unitCombo")) {
            const int mm = units->findData(QVariant::fromValue(QPageLayout::Millimeter));
            if (mm >= 0)
                units->setCurrentIndex(mm);
        }
        const std::pair<const char*, double> typed[] = {
            {"leftMargin", 12.5}, {"topMargin", 7}, {"rightMargin", 50}, {"bottomMargin", 3}};
        for (const auto& [name, value] : typed) {
            auto* box = dialog->findChild<QDoubleSpinBox*>(name);
            ASSERT_TRUE(box) << name;
            EXPECT_NEAR(box->value(), 10, 1e-9) << name;
            box->setValue(value);
        }
        shown = true;
        QMetaObject::invokeMethod(dialog, "accept");
    });
    own->commandAction(15327)->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(own->printMargins(), (PrintMargins{1250, 700, 5000, 300}));
    // Stored at once, so that another window starts from them.
    EXPECT_EQ(profile.getString("Settings", "Margin"), "1250 700 5000 300");
    // Landscape A4 less 12.5 and 50 mm across: 29700 − 6250 = 23450; 20000 world-paper units fit on
    // one sheet at 1:100 × 1.05, but at 1:85 × 1.05 they are trunc(2000 × 1050 / 89.25) = 23529:
    // (23529 − 5) / 23450 + 1 = 2 columns.
    QPrinter printer(QPrinter::HighResolution);
    toPdf(printer, folder.path() / "setup.pdf");
    const std::optional<PrintJob> job = own->PreparePrintPages(printer, [](WorldRect& rect, double& scale) {
        rect = {0, 0, 2000, 1000};
        scale = 85;
        return true;
    });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->across, 2);
    own.reset();
    EXPECT_EQ(profile.getString("Settings", "Margin"), "1250 700 5000 300");
}

} // namespace
} // namespace pelta::view
