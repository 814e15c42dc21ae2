/*
 * Builds a scrollable form of labels, edits, lists, check boxes and buttons from field
 * descriptions and collects what is changed in them. Fields are described first with AddField;
 * OnInitialUpdate then creates the controls once, lays them out, fills the lists and empties
 * changes_, so a field added later gets no control. From then on an edit, choice or tick stores
 * its new value in changes_ under the field's group key and name. A resize or a new font runs
 * relayout again. Date and file buttons act on the edit field linked to them.
 */
#include "results/records/formdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>

#include "dbaccess/fontprofile.h"
#include "platform/dao/variant.h"
#include "platform/fs/folders.h"
#include "platform/prompt/prompter.h"
#include "platform/text/utf8.h"
#include "results/datetext.h"
#include "results/gui/profilefonts.h"
#include "results/gui/smallcontrols.h"
#include "results/gui/tablehelpdlg.h"

namespace pelta::results {

namespace {

constexpr int kDateType = static_cast<int>(dao::DataType::Date);
constexpr int kTextType = static_cast<int>(dao::DataType::Text);

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Only trailing blanks go; list keys, shown texts and values are compared in this form, so padding
// does not prevent a match.
std::string trimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

QFont defaultFormFont() {
    dbaccess::FontDescription profileFont;
    dbaccess::ColourRef colour = 0;
    if (dbaccess::readFontProfileIfSet("Dialog New", profileFont, colour))
        return toQFont(profileFont);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

CFormDialog::CFormDialog(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setObjectName(QStringLiteral("CFormDialog"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    content_->setObjectName(QStringLiteral("formContent"));
    content_->setAutoFillBackground(true);
    content_->setBackgroundRole(QPalette::Button);
    setBackgroundRole(QPalette::Button);
    setWidget(content_);
    auto* help = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    // Limits Shift+F1 to focus inside this form; with the default window context it would answer
    // for other widgets of the same window too.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] { showFocusedFieldHelp(); });
    help_ = [this](int, const std::string& table, const std::string& name) {
        showFieldHelpText(table, name, this, fs::programFolder().string());
    };
    fileCommand_ = [this](FormField& field) {
        const QString path = qt(GetFieldText(field));
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            prompt::prompter().messageBox("Не могу открыть\n" + path.toStdString(), "", prompt::Buttons::Ok,
                                          prompt::Icon::Warning, prompt::Answer::Ok);
    };
}

CFormDialog::~CFormDialog() = default;

// The id is kFirstControlId plus the field's index, so the first field gets kFirstControlId
// itself. byId_ and the control handlers keep the address of the field, so fields_ must not move
// or remove its elements once they are added. A full form gives nullptr.
FormField* CFormDialog::AddField(int kind, const std::string& name) {
    if (fields_.size() >= static_cast<std::size_t>(kMaxFields))
        return nullptr;
    FormField& field = fields_.emplace_back();
    field.kind = kind;
    field.name = name;
    field.controlId = kFirstControlId + static_cast<int>(fields_.size()) - 1;
    byId_[field.controlId] = &field;
    return &field;
}

void CFormDialog::ClearLastFieldFlag() {
    if (!fields_.empty())
        fields_.back().sameLine = false;
}

FormField* CFormDialog::fieldOfControl(int controlId) {
    const auto found = byId_.find(controlId);
    return found == byId_.end() ? nullptr : found->second;
}

int CFormDialog::SetFieldTextByName(const std::string&, const std::string& name, const std::string& text) {
    for (FormField& field : fields_)
        if (field.kind == FormEdit && field.name == name)
            return SetFieldText(field, text);
    return 0;
}

int CFormDialog::SetFieldText(FormField& field, const std::string& text) {
    auto* edit = field.kind == FormEdit ? qobject_cast<QLineEdit*>(field.control) : nullptr;
    if (!edit)
        return 0;
    // setText emits textChanged when the text differs, so a value set by code is recorded in
    // changes_ just like typed text.
    edit->setText(qt(text));
    return 1;
}

std::string CFormDialog::GetFieldText(const FormField& field) const {
    const auto* edit = field.kind == FormEdit ? qobject_cast<QLineEdit*>(field.control) : nullptr;
    return edit ? edit->text().toStdString() : std::string();
}

void CFormDialog::SetFormFont(const QFont& font) {
    formFont_ = font;
    for (FormField& field : fields_)
        if (field.control)
            field.control->setFont(font);
    if (created_)
        relayout();
}

void CFormDialog::OnInitialUpdate() {
    if (created_)
        return;
    formFont_ = defaultFormFont();
    createControls();
    created_ = true;
    relayout();
    fillLists();
    // Whatever was recorded while the controls were set up is no change of the user's; the form
    // starts with an empty record of changes.
    changes_.clear();
    datePicker_ = new DatePickCtrl(content_);
    datePicker_->hide();
    connect(datePicker_, &DatePickCtrl::dateConfirmed, this,
            [this](int, long oleDay) { dateChosen(oleDay); });
}

void CFormDialog::createControls() {
    for (FormField& field : fields_) {
        QWidget* control = nullptr;
        switch (field.kind) {
        case FormStatic:
        case FormCaption: {
            auto* label = new QLabel(qt(field.name), content_);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            control = label;
            break;
        }
        case FormEdit:
        case FormReadOnlyEdit: {
            // The value is put in and cut to the maximum length before textChanged is connected,
            // so neither step counts as a change.
            auto* edit = new QLineEdit(qt(field.value), content_);
            if (field.daoType == kTextType && field.size > 0)
                edit->setMaxLength(field.size);
            edit->setReadOnly(!field.editable);
            edit->setCursorPosition(0);
            FormField* self = &field;
            connect(edit, &QLineEdit::textChanged, this, [this, self](const QString& text) {
                if (self->kind == FormEdit)
                    changes_[self->groupKey][self->name] = text.toStdString();
            });
            control = edit;
            break;
        }
        case FormDropDown: {
            auto* list = new QComboBox(content_);
            FormField* self = &field;
            connect(list, &QComboBox::currentIndexChanged, this, [this, self, list](int index) {
                if (index < 0)
                    return;
                const std::string shown = trimmedRight(list->itemText(index).toStdString());
                // The list holds two leading entries, then pairs of stored key and shown text. For
                // the entries a, b, 1, Да, 2, Нет choosing "Нет" makes i reach 4 and records "2".
                // The key is recorded, not the text on screen; with equal texts the first pair
                // wins.
                for (std::size_t i = 2; i + 1 < self->list.size(); i += 2)
                    if (trimmedRight(self->list[i + 1]) == shown) {
                        changes_[self->groupKey][self->name] = self->list[i];
                        return;
                    }
            });
            control = list;
            break;
        }
        case FormCheckBox: {
            auto* box = new QCheckBox(content_);
            // Only the exact text TRUE ticks the box. The handler listens to clicked, which
            // setChecked does not emit, so setting the first state records nothing.
            box->setChecked(field.value == "TRUE");
            FormField* self = &field;
            connect(box, &QCheckBox::clicked, this, [this, self](bool ticked) {
                changes_[self->groupKey][self->name] = ticked ? "TRUE" : "FALSE";
            });
            control = box;
            break;
        }
        case FormButton: {
            auto* button = new QPushButton(QStringLiteral("..."), content_);
            FormField* self = &field;
            connect(button, &QPushButton::clicked, this, [this, self] { buttonClicked(*self); });
            control = button;
            break;
        }
        default:
            break;
        }
        // An unknown kind leaves field.control without a widget, which is why the other methods
        // test it before use.
        if (!control)
            continue;
        control->setObjectName(QStringLiteral("field%1").arg(field.controlId));
        control->setFont(formFont_);
        control->installEventFilter(this);
        control->show();
        field.control = control;
    }
}

void CFormDialog::fillLists() {
    for (FormField& field : fields_) {
        auto* list = field.kind == FormDropDown ? qobject_cast<QComboBox*>(field.control) : nullptr;
        const std::size_t entries = field.list.size();
        if (!list || entries == 2 || entries == 3)
            continue;
        // Without the blocker the first addItem would make item 0 current and the handler would
        // record a choice nobody made.
        const QSignalBlocker quiet(list);
        int selected = -1;
        // Item i takes its key from entry 2i + 2 and its text from 2i + 3, so six entries give two
        // items, the second from entries 4 and 5. When no key matches the field's value, nothing
        // is selected.
        for (std::size_t i = 0; entries >= 2 && i < (entries - 2) / 2; ++i) {
            list->addItem(qt(field.list[2 * i + 3]));
            if (trimmedRight(field.list[2 * i + 2]) == trimmedRight(field.value))
                selected = static_cast<int>(i);
        }
        list->setCurrentIndex(selected);
    }
}

void CFormDialog::relayout() {
    const QFontMetrics metrics(formFont_);
    // described keeps the order of fields_, and layout_.controls is read back by the same index;
    // leaving out a field here would shift the controls after it.
    std::vector<FormLayoutField> described;
    for (const FormField& field : fields_)
        described.push_back({field.kind, field.name, field.size, field.sameLine, field.widthShare});
    FormMetrics measure{[&metrics](const std::string& text) { return metrics.horizontalAdvance(qt(text)); },
                        metrics.height()};
    const int width = viewport()->width() > 0 ? viewport()->width() : this->width();
    layout_ = layoutForm(described, measure, width);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        QWidget* control = fields_[i].control;
        const FormRect& place = layout_.controls[i];
        if (control)
            control->setGeometry(place.x, place.y, std::max(place.width, 0), std::max(place.height, 0));
    }
    // A drop-down's 100d is the height of its open list; the closed box keeps its own.
    for (FormField& field : fields_)
        if (field.kind == FormDropDown && field.control) {
            QRect place = field.control->geometry();
            place.setHeight(field.control->sizeHint().height());
            field.control->setGeometry(place);
        }
    content_->resize(std::max(layout_.contentWidth, 1), std::max(layout_.contentHeight, 1));
}

void CFormDialog::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (created_ && event->size().width() > 0 && event->size().height() > 0) {
        // Resizing the content can move the scroll bars, so both positions are taken before the
        // layout and put back after it.
        const int x = horizontalScrollBar()->value();
        const int y = verticalScrollBar()->value();
        relayout();
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
    }
}

bool CFormDialog::eventFilter(QObject* watched, QEvent* event) {
    // Scrolls a control into view when it gets the focus, as by Tab; the event itself goes on to
    // the control.
    if (event->type() == QEvent::FocusIn)
        if (auto* control = qobject_cast<QWidget*>(watched); control && control->parentWidget() == content_)
            ensureWidgetVisible(control, 0, 0);
    return QScrollArea::eventFilter(watched, event);
}

void CFormDialog::buttonClicked(FormField& button) {
    FormField* target = button.linked;
    if (!target || target->kind != FormEdit || !target->control)
        return;
    if (target->daoType == kDateType) {
        currentDateField_ = target;
        datePicker_->SetDate(qt(GetFieldText(*target)), 0);
        const QRect place = target->control->geometry();
        // QRect::bottom() is the last row inside the box: top 10 and height 20 give 29, so the
        // picker opens at 30, directly below.
        datePicker_->ShowAt(place.left(), place.bottom() + 1);
        return;
    }
    if (fileCommand_)
        fileCommand_(*target);
}

void CFormDialog::dateChosen(long oleDay) {
    if (!currentDateField_)
        return;
    // Day 0 of an OLE date is 30 December 1899, so 2 is 1 January 1900. Setting the text goes
    // through textChanged and thereby records the new date as a change.
    const QDate day = QDate(1899, 12, 30).addDays(oleDay);
    SetFieldTextByName(currentDateField_->tableName, currentDateField_->name,
                       formatDate({day.year(), day.month(), day.day()}));
}

FormField* CFormDialog::fieldWithFocus() {
    const QWidget* focused = QApplication::focusWidget();
    // The focus may sit in a child of a control, hence the ancestor test. A focused button stands
    // for its linked field, so the help describes that field.
    for (FormField& field : fields_)
        if (field.control && focused && (field.control == focused || field.control->isAncestorOf(focused)))
            return field.kind == FormButton && field.linked ? field.linked : &field;
    return nullptr;
}

void CFormDialog::showFocusedFieldHelp() {
    if (FormField* field = fieldWithFocus(); field && help_)
        help_(field->helpMode, field->tableName, field->name);
}

} // namespace pelta::results
