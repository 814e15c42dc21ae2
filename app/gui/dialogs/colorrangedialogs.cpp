/*
 * Lets the user edit the limits and colours of one result parameter in working_, and hands them
 * out through published_ only after OK. The constructor creates the controls by number, loads the
 * last used parameter from the profile and fills the edits. Choosing another parameter reloads
 * working_, and choosing a colour changes it at once, while typed limits reach it only through
 * takeValues(). accept() checks the limits, publishes the ranges and saves them. The pipe and
 * consumer dialogs both run this code and differ in their groups, parameters and custom colours.
 */
#include "app/gui/dialogs/colorrangedialogs.h"

#include "app/gui/dialogs/dialogbuttons.h"

#include "dbaccess/numberutils.h"

#include "platform/profile/profile.h"
#include "platform/prompt/prompter.h"
#include "platform/text/numtext.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace pelta::app {

namespace {

// The control numbers of one group. The same position in each array belongs to the same limit, so
// edits[1], buttons[1] and samples[1] form one row.
struct GroupIds {
    const char* title;
    std::array<int, 3> edits, buttons, samples;
};
// A group's position here is also its index in working_.
constexpr GroupIds kGroupIds[] = {
    {"Подача", {3209, 3210, 3211}, {1353, 14039, 14040}, {1355, 14046, 14047}},
    {"Обратка", {15252, 15254, 15256}, {15253, 15255, 15257}, {15260, 15261, 15262}}};

// Takes 0xRRGGBB; fromRgb() ignores the top byte and gives an opaque colour.
QColor colourOf(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

std::array<QColor, 16> standardCustomColours() {
    // As the old programs listed them (0x00BBGGRR): black, dark red, dark green, ...
    constexpr std::array<std::uint32_t, 16> stored = {
        0x000000, 0x7F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F, 0x007F7F, 0xBFBFBF,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::array<QColor, 16> colours;
    for (std::size_t i = 0; i < stored.size(); ++i)
        colours[i] = colourOf(dbaccess::swapRedBlue(stored[i]));
    return colours;
}

} // namespace

std::array<QColor, 16>& ColourRangeDialog::customColours(RangeDialogKind kind) {
    // Built on first use and returned by reference, so colours written back by one dialog appear
    // in the next one of the same kind.
    static std::array<QColor, 16> pipes = standardCustomColours();
    static std::array<QColor, 16> consumers = standardCustomColours();
    return kind == RangeDialogKind::Pipes ? pipes : consumers;
}

ColourRangeDialog::ColourRangeDialog(RangeDialogKind kind, profile::Profile& profile,
                                     const std::string& helpDatabase, const std::string& resultTable,
                                     QWidget* parent)
    : QDialog(parent), kind_(kind), profile_(profile) {
    setWindowTitle(QStringLiteral("Укажите пределы параметров для выделения"));
    chooseColour_ = [kind](QWidget* owner, const QColor& current) {
        // Qt keeps one set of custom colours for the process: put this dialog's in before it opens.
        std::array<QColor, 16>& custom = customColours(kind);
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, custom[static_cast<std::size_t>(i)]);
        const QColor chosen = QColorDialog::getColor(current, owner);
        // Read back even after a cancel, since the user may have changed custom colours before
        // closing.
        for (int i = 0; i < 16; ++i)
            custom[static_cast<std::size_t>(i)] = QColorDialog::customColor(i);
        return chosen;
    };
    // Gives both copies values before any parameter is chosen; ranges() returns these defaults
    // until OK succeeds.
    working_ = published_ = defaultRanges(kind, {});
    lastField_ = lastRangeField(profile_, kind);

    auto* layout = new QGridLayout(this);
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("c1351"));
    // The map only finds widgets by number. They are created without a parent; adding them to the
    // layout hands them to the dialog, which then owns them.
    controls_[1351] = combo;
    layout->addWidget(new QLabel(QStringLiteral("Параметр")), 0, 0);
    layout->addWidget(combo, 0, 1, 1, 3);
    const int groups = rangeGroupCount(kind);
    for (int g = 0; g < groups; ++g) {
        const GroupIds& ids = kGroupIds[g];
        const int column = g * 2;
        layout->addWidget(new QLabel(QString::fromUtf8(ids.title)), 1, column, 1, 2);
        for (int i = 0; i < 3; ++i) {
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("c%1").arg(ids.edits[i]));
            controls_[ids.edits[i]] = edit;
            auto* button = new QPushButton(QStringLiteral("Цвет"));
            button->setObjectName(QStringLiteral("c%1").arg(ids.buttons[i]));
            controls_[ids.buttons[i]] = button;
            auto* sample = new QFrame;
            sample->setObjectName(QStringLiteral("c%1").arg(ids.samples[i]));
            sample->setFixedSize(24, 16);
            sample->setFrameShape(QFrame::Box);
            // paintSamples() sets only the palette's Window colour, which shows because the frame
            // fills its own background.
            sample->setAutoFillBackground(true);
            controls_[ids.samples[i]] = sample;
            auto* row = new QHBoxLayout;
            row->addWidget(edit);
            row->addWidget(sample);
            row->addWidget(button);
            layout->addLayout(row, 2 + i, column, 1, 2);
            connect(button, &QPushButton::clicked, this, [this, g, i] { chooseColour(g, i); });
            // The third limit is kept but not edited.
            if (i == 2) {
                // fillControls() and takeValues() still go through the hidden edit, so it must
                // hold a valid number as well.
                edit->setEnabled(false);
                edit->hide();
            }
        }
    }
    layout->addWidget(okCancelButtons(this), 5, 0, 1, 2 * groups);

    const std::vector<RangeCaption> captions = rangeCaptions(helpDatabase, resultTable, kind);
    const std::span<const RangeParameter> parameters = rangeParameters(kind);
    // The combo's row is later used as the index into rangeParameters(), so the captions must come
    // in the same order.
    for (const RangeCaption& caption : captions)
        combo->addItem(QString::fromStdString(caption.text()));
    // Adding the first item to an empty combo selects it; this clears that, so an unknown last
    // field leaves nothing chosen.
    combo->setCurrentIndex(-1);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (lastField_ == parameters[i].field) {
            combo->setCurrentIndex(static_cast<int>(i));
            working_ = loadRanges(profile_, kind_, lastField_);
            shownIndex_ = static_cast<int>(i);
        }
    fillControls();
    // Connected last: setCurrentIndex() above would otherwise run parameterChanged(), which reads
    // the edits before they are filled.
    connect(combo, &QComboBox::currentIndexChanged, this, &ColourRangeDialog::parameterChanged);
}

QWidget* ColourRangeDialog::control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

void ColourRangeDialog::fillControls() {
    // at() throws for a missing control, so each group in working_ needs the controls built by the
    // constructor.
    for (std::size_t g = 0; g < working_.size(); ++g)
        for (int i = 0; i < 3; ++i)
            static_cast<QLineEdit*>(controls_.at(kGroupIds[g].edits[i]))
                ->setText(QString::fromStdString(text::formatC("%g", working_[g].limits[i])));
    paintSamples();
}

void ColourRangeDialog::paintSamples() {
    for (std::size_t g = 0; g < working_.size(); ++g)
        for (int i = 0; i < 3; ++i) {
            QWidget* sample = controls_.at(kGroupIds[g].samples[i]);
            QPalette palette = sample->palette();
            palette.setColor(QPalette::Window, colourOf(working_[g].colours[i]));
            sample->setPalette(palette);
            sample->update();
        }
}

bool ColourRangeDialog::takeValues() {
    for (std::size_t g = 0; g < working_.size(); ++g)
        for (int i = 0; i < 3; ++i) {
            auto* edit = static_cast<QLineEdit*>(controls_.at(kGroupIds[g].edits[i]));
            // Limits are stored one by one: if the second is not a number, the first is already in
            // working_, while published_ is untouched.
            const std::optional<double> value = text::parseWholeDouble(edit->text().toStdString());
            if (!value) {
                prompt::Prompter& ask = prompter_ ? *prompter_ : prompt::prompter();
                ask.messageBox("Введите число.", "Пределы параметров", prompt::Buttons::Ok,
                               prompt::Icon::Warning, prompt::Answer::Ok);
                edit->setFocus();
                edit->selectAll();
                return false;
            }
            working_[g].limits[i] = *value;
        }
    return true;
}

void ColourRangeDialog::parameterChanged(int index) {
    const std::span<const RangeParameter> parameters = rangeParameters(kind_);
    // An index of -1 means no selection, and a row beyond the last parameter has no field to load.
    if (index < 0 || index >= static_cast<int>(parameters.size()))
        return;
    takeValues();
    working_ = loadRanges(profile_, kind_, parameters[static_cast<std::size_t>(index)].field);
    shownIndex_ = index;
    fillControls();
    update();
}

void ColourRangeDialog::chooseColour(int group, int limit) {
    // Refers into working_, so nothing may replace working_ while the colour chooser is open.
    std::uint32_t& colour =
        working_[static_cast<std::size_t>(group)].colours[static_cast<std::size_t>(limit)];
    const QColor chosen = chooseColour_(this, colourOf(colour));
    if (!chosen.isValid())
        return;
    // rgb() carries alpha in the top byte: opaque red 0xFFFF0000 is stored as 0xFF0000.
    colour = static_cast<std::uint32_t>(chosen.rgb() & 0xFFFFFF);
    paintSamples();
}

void ColourRangeDialog::accept() {
    // A bad limit keeps the dialog open with nothing published or saved.
    if (!takeValues())
        return;
    const auto* combo = static_cast<QComboBox*>(controls_.at(1351));
    const std::span<const RangeParameter> parameters = rangeParameters(kind_);
    const int index = combo->currentIndex();
    // With no parameter chosen the field is empty, and saveRanges() below gets that empty name.
    field_ = index >= 0 && index < static_cast<int>(parameters.size())
                 ? parameters[static_cast<std::size_t>(index)].field
                 : std::string();
    published_ = working_;
    saveRanges(profile_, kind_, field_, published_);
    profile_.sync();
    QDialog::accept();
}

} // namespace pelta::app
