/*
 * Gives window tests a private world to run in, plus helpers that drive real widgets and measure
 * their pictures. The fixture's constructor creates the application object, redirects the user's
 * data folder, opens a profile in a temporary folder and reads the settings from it, in that
 * order, because each step uses what came before. Frames are then built from that state, so a test
 * changes the settings it cares about before it asks for a frame.
 */
#include "guifixture.h"

#include "app/gui/schemeview/peltaview.h"
#include "gis/map/mapclassifier.h"
#include "platform/dao/database.h"
#include "testsupport/programfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QThread>
#include <fstream>
#include <locale>
#include <set>

namespace pelta::app::testing {

// QApplication keeps referring to argc and argv after construction, so both are static. The
// instance is created on the first call and is not deleted.
QApplication& application() {
    static int argc = 1;
    static char name[] = "pelta-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

void savePicture(QWidget& widget, const char* name) {
    widget.show();
    QApplication::processEvents();
    QDir().mkpath(PICTURE_DIR);
    widget.grab().save(QStringLiteral(PICTURE_DIR "/%1.png").arg(QString::fromUtf8(name)));
}

QStringList shownRows(const QListWidget* list) {
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    return rows;
}

// One processEvents() handles only what has already arrived. Sleeping 20 ms between the 20 rounds
// lets later replies, and events caused by earlier ones, be handled too.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

// The frame goes to the caller through `frame` because the returned view lives inside it: the view
// may be used only while that frame exists.
CPeltaView* demoOnScreen(GuiFixture& fixture, std::unique_ptr<MainFrame>& frame, int menuMode) {
    const std::filesystem::path demo = fixture.demoWithoutItsMap();
    frame = fixture.makeFrame();
    frame->resize(1200, 850);
    frame->show();
    if (!frame->openDocument(QString::fromStdString(demo.string())))
        return nullptr;
    // The window must have its real size before showAll() fits the scheme to it.
    settle();
    auto* view = qobject_cast<CPeltaView*>(frame->activeSchemeView());
    if (!view)
        return nullptr;
    view->SetMenuMode(menuMode);
    view->showAll();
    settle();
    return view;
}

void writeDxfLines(const std::filesystem::path& path, const std::vector<std::array<double, 4>>& lines,
                   int colour) {
    std::ofstream out(path);
    // The classic locale keeps a point as the decimal sign and adds no digit grouping, and fixed
    // notation rules out exponents: 1000 is written as 1000.000000.
    out.imbue(std::locale::classic());
    out << std::fixed;
    out << "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n"
        << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
        << "0\nLAYER\n2\nPLAN\n70\n0\n62\n"
        << colour << "\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
        << "0\nSECTION\n2\nENTITIES\n";
    for (const auto& [x1, y1, x2, y2] : lines)
        out << "0\nLINE\n8\nPLAN\n10\n" << x1 << "\n20\n" << y1 << "\n11\n" << x2 << "\n21\n" << y2 << "\n";
    out << "0\nENDSEC\n0\nEOF\n";
    ASSERT_TRUE(out.good());
}

// Examines a square, not a circle: radius 2 covers 5 × 5 = 25 pixels. Those outside the image are
// skipped, so a point far off the picture gives 0.
int pixelsOf(const QImage& image, int x, int y, QRgb colour, int radius) {
    int found = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < image.width() && py < image.height())
                found += (image.pixel(px, py) & 0xFFFFFF) == (colour & 0xFFFFFF);
        }
    return found;
}

// Samples every second pixel of every second row, so the result is a lower bound; a 24 × 24 icon
// gives 144 samples.
int distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2)
        for (int x = 0; x < rgb.width(); x += 2)
            colours.insert(rgb.pixel(x, y));
    return static_cast<int>(colours.size());
}

GuiFixture::GuiFixture()
    : folder_("pelta-gui-test"), prompter_(std::make_unique<prompt::ScriptedPrompter>(
                                     [](const std::string& p) { ADD_FAILURE() << p; })) {
    application();
    // Remembered only when set, so the destructor can tell an unset variable from an empty one.
    if (qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((folder() / "data").string()));
    reopenProfile();
    settings_ = ShellSettings::read(*profile_, PELTA_PROGRAM_DIR);
    // The shipped PS database holds the demo's registry: a window test reads
    // and writes its own copy.
    settings_.psFile = copyOfBuilt("PS.mdb").string();
    session_.logIn(kAdministratorName, 0);
}

GuiFixture::~GuiFixture() {
    if (previousDataHome_)
        qputenv("XDG_DATA_HOME", *previousDataHome_);
    else
        qunsetenv("XDG_DATA_HOME");
}

// Calling this again for the same name puts the built state back over the test's changes. A
// missing source file throws.
std::filesystem::path GuiFixture::copyOfBuilt(const std::string& name) const {
    const std::filesystem::path target = folder() / name;
    std::filesystem::copy_file(std::filesystem::path(PELTA_PROGRAM_DIR) / name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

std::filesystem::path GuiFixture::demoWithoutItsMap() const {
    const std::filesystem::path demo = copyOfBuilt("demo.mdb");
    gismap::CMapClassifier classifier;
    EXPECT_TRUE(classifier.LoadKi2((std::filesystem::path(PELTA_PROGRAM_DIR) / "geo.kls").string(), nullptr));
    dao::Database db;
    db.open(demo.string());
    // The map's tables carry the names of the classifier's layers; a layer the demo has no table
    // for is skipped.
    for (const auto& layer : classifier.layers())
        if (db.tableExists(layer->name))
            db.deleteTable(layer->name);
    return demo;
}

std::unique_ptr<MainFrame> GuiFixture::makeFrame() {
    return std::make_unique<MainFrame>(*profile_, session_, settings_, PELTA_PROGRAM_DIR, *prompter_);
}

std::unique_ptr<MainFrame> GuiFixture::makeFrameInOwnProgramFolder() {
    return std::make_unique<MainFrame>(*profile_, session_, settings_, ownProgramFolder(), *prompter_);
}

const std::filesystem::path& GuiFixture::ownProgramFolder() {
    // The empty path means "not made yet"; later calls return the same folder with whatever was
    // written there.
    if (ownProgramFolder_.empty())
        ownProgramFolder_ = ::pelta::testing::makeProgramFolder(
            PELTA_PROGRAM_DIR, folder() / "program", [](const std::filesystem::path& entry) {
                return entry.extension() == ".mdb" ? ::pelta::testing::ProgramEntry::Copy
                                                   : ::pelta::testing::ProgramEntry::Link;
            });
    return ownProgramFolder_;
}

// The new profile is constructed before the old one is destroyed, so the old one has to be synced
// first for its values to be in the file. References obtained from profile() earlier are invalid
// afterwards.
void GuiFixture::reopenProfile() {
    if (profile_)
        profile_->sync();
    profile_ =
        std::make_unique<profile::Profile>(profile::Profile::atFile((folder() / "pelta.ini").string()));
}

} // namespace pelta::app::testing
