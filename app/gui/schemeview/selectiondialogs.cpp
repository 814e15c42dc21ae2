/*
 * Builds dialogs that let the user pick flags, codes, layers, export lists, changes or files. The
 * widgets hold the user's edits while a dialog is open, and its accept() moves them out before the
 * base class closes it. The display flags, layer visibility and file set are written back into
 * objects the caller passed by reference, which therefore must outlive the dialog; the other
 * results stay in members for the caller to read. Several dialogs match list rows to data by
 * position, so the order of filling and the order of reading have to agree.
 */
#include "app/gui/schemeview/selectiondialogs.h"

#include "app/gui/dialogs/dialogbuttons.h"

#include "platform/dao/database.h"
#include "platform/prompt/prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelta::app {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Giving the list to the item's constructor inserts the item at once and makes the list its owner,
// so callers must not delete the returned pointer.
QListWidgetItem* checkItem(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

// ---------------------------------------------------------------- displayed information

DisplayedInfoDialog::DisplayedInfoDialog(QWidget* owner, int mode, std::vector<int>& flags)
    : QDialog(owner), flags_(flags), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Отображаемая информация"));
    list_->setObjectName(QStringLiteral("c108"));
    static const char* const schemeItems[] = {"Напоры",
                                              "Расходы",
                                              "Длины",
                                              "Диаметры",
                                              "Объемы",
                                              "Температуры",
                                              "Узловой расход",
                                              "Скорость",
                                              "Удельные потери",
                                              "Нагрузки",
                                              "Располагаемый напор",
                                              "Геодезическая отметка",
                                              "Время замерзания",
                                              "Номер магистрали",
                                              "OPC"};
    static const char* const graphItems[] = {"Диаметры", "Расходы", "Длины", "Расстояние", "Удельные потери"};
    const bool scheme = mode == SchemeView;
    // The counts have to match the lengths of the two arrays above. Any mode other than SchemeView
    // gets the five graph items.
    const int count = scheme ? 15 : 5;
    // Row i stands for flags_[i]. Flags missing at the end count as unchecked: with flags {1, 0}
    // in graph mode only the first of the five rows is checked.
    for (int i = 0; i < count; ++i)
        checkItem(list_, QString::fromUtf8(scheme ? schemeItems[i] : graphItems[i]),
                  i < static_cast<int>(flags_.size()) && flags_[i] != 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(okCancelButtons(this));
}

void DisplayedInfoDialog::accept() {
    // The vector only grows, never shrinks. With 20 flags and 15 rows, entries 15 to 19 keep their
    // values; an empty vector gets one entry per row.
    if (flags_.size() < static_cast<std::size_t>(list_->count()))
        flags_.resize(static_cast<std::size_t>(list_->count()), 0);
    for (int i = 0; i < list_->count(); ++i)
        flags_[i] = list_->item(i)->checkState() == Qt::Checked ? 1 : 0;
    QDialog::accept();
}

// ---------------------------------------------------------------- rename code

RenameSchemeCodeDialog::RenameSchemeCodeDialog(const std::set<QString>& codes, QWidget* parent)
    : QDialog(parent), codes_(new QComboBox(this)), edit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Переименование кода расчетной схемы"));
    codes_->setObjectName(QStringLiteral("c1351"));
    edit_->setObjectName(QStringLiteral("c3210"));
    for (const QString& code : codes) // the set is in order, as the sorted list shows it
        codes_->addItem(code);
    // A combo box selects its first item as soon as one is added. Resetting the index makes the
    // user choose, and keeps an untouched box apart from a chosen first code.
    codes_->setCurrentIndex(-1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Текущий код расчетной схемы")));
    layout->addWidget(codes_);
    layout->addWidget(new QLabel(QStringLiteral("Новый код")));
    layout->addWidget(edit_);
    layout->addWidget(okCancelButtons(this));
}

// Three characters pass and four are refused. On refusal neither result member is touched and the
// base accept() is not reached, so the dialog stays open with the typed text. When no current code
// is selected, currentCode_ becomes an empty string.
void RenameSchemeCodeDialog::accept() {
    const QString typed = edit_->text();
    if (typed.size() > 3) {
        prompt::prompter().messageBox("Введите не более 3 символов.", "", prompt::Buttons::Ok,
                                      prompt::Icon::Warning, prompt::Answer::Ok);
        edit_->setFocus();
        return;
    }
    newCode_ = typed;
    currentCode_ = codes_->currentIndex() >= 0 ? codes_->currentText() : QString();
    QDialog::accept();
}

// ---------------------------------------------------------------- layer chooser

TablesListDialog::TablesListDialog(QWidget* parent, LayerClassifier& map, const QString& caption, int kind)
    : QDialog(parent), map_(map), list_(new QListWidget(this)) {
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Выберите создаваемый объект") : caption);
    list_->setObjectName(QStringLiteral("c1000"));
    std::vector<ChooserLayer> layers;
    for (MapLayerEntry* layer : map_.layers())
        layers.push_back({layer->databasePath, layer->kind});
    // databases_ has to be filled before the first listedLayers() call below, which looks up each
    // layer's entry by its position in the map.
    databases_ = layerDatabases(layers, kind);
    several_ = severalDatabases(databases_);
    for (MapLayerEntry* layer : listedLayers()) {
        // A layer "pipes" with alias "Трубы" shows as "pipes Трубы". When several databases are
        // involved, the file's base name takes the place of the layer name, so the same layer from
        // city.mdb shows as "city Трубы".
        const QString name = layer->alias.empty() || layer->alias == layer->name
                                 ? qs(layer->name)
                                 : qs(layer->name + " " + layer->alias);
        list_->addItem(
            several_ ? QStringLiteral("%1 %2").arg(QFileInfo(qs(layer->databasePath)).completeBaseName(),
                                                   qs(layer->alias.empty() ? layer->name : layer->alias))
                     : name);
    }
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(okCancelButtons(this));
}

// Walks the map's layers in order and keeps those with a non-empty databases_ entry, the visible
// flag set and an existing table. The constructor makes rows from this result and accept() maps a
// row back through it, so the filter and its order must serve both.
std::vector<MapLayerEntry*> TablesListDialog::listedLayers() {
    std::vector<MapLayerEntry*> listed;
    // The index is shared with databases_, which was sized at construction, so the map must not
    // gain or reorder layers while the dialog is open.
    const std::vector<MapLayerEntry*> layers = map_.layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        MapLayerEntry* layer = layers[i];
        if (databases_[i].empty() || !layer->visible)
            continue;
        dao::Database* database = map_.layerDatabase(*layer);
        if (!database || !database->tableExists(layer->table))
            continue; // a table that cannot be found skips the layer
        listed.push_back(layer);
    }
    return listed;
}

void TablesListDialog::accept() {
    const std::vector<MapLayerEntry*> listed = listedLayers();
    const int row = list_->currentRow();
    // The list is computed again here, so the row is right only while visibility and tables are as
    // they were at construction. With no current row, as in an empty list, OK still closes the
    // dialog and chosen_ is null.
    chosen_ =
        row >= 0 && row < static_cast<int>(listed.size()) ? listed[static_cast<std::size_t>(row)] : nullptr;
    QDialog::accept();
}

// ---------------------------------------------------------------- layer visibility

LayerListDialog::LayerListDialog(QWidget* parent, LayerClassifier& map, StyleEditor editStyle)
    : QDialog(parent), map_(map), editStyle_(std::move(editStyle)), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Классификатор"));
    list_->setObjectName(QStringLiteral("c108"));
    fill();
    auto* edit = new QPushButton(QStringLiteral("Редактировать"), this);
    edit->setObjectName(QStringLiteral("c149"));
    // An empty std::function converts to false, so the button is disabled when the caller gave no
    // editor.
    edit->setEnabled(static_cast<bool>(editStyle_));
    connect(edit, &QPushButton::clicked, this, &LayerListDialog::editSelected);
    auto* all = new QPushButton(QStringLiteral("Выделить"), this);
    all->setObjectName(QStringLiteral("c150"));
    auto* none = new QPushButton(QStringLiteral("Очистить"), this);
    none->setObjectName(QStringLiteral("c151"));
    // The two button handlers below each keep their own copy of this lambda, because the local one
    // is gone once the constructor returns. It changes only the check marks; the layers follow in
    // accept().
    auto setAll = [this](bool on) {
        for (int i = 0; i < list_->count(); ++i)
            list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(all, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [setAll] { setAll(false); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(all);
    row->addWidget(none);
    layout->addLayout(row);
    layout->addWidget(okCancelButtons(this));
}

// Adds one row for every layer, hidden ones included, in the map's order. editSelected() and
// accept() use the row number as the layer's position, so filtering or sorting here would make
// them act on the wrong layer.
void LayerListDialog::fill() {
    list_->clear();
    for (MapLayerEntry* layer : map_.layers()) {
        const std::string display = layer->alias.empty() || layer->alias == layer->name
                                        ? layer->name
                                        : layer->name + " " + layer->alias;
        checkItem(list_, QFileInfo(qs(display)).completeBaseName(), layer->visible);
    }
}

void LayerListDialog::editSelected() {
    const int row = list_->currentRow();
    // A row can be current without being selected, so both are tested. The editor is tested too,
    // since this method is public and can be called without the button.
    if (row < 0 || !editStyle_ || !list_->item(row)->isSelected())
        return;
    if (editStyle_(this, static_cast<std::size_t>(row))) {
        // The edit may have changed what the rows show, so they are rebuilt. Clearing the list
        // loses the current row, which is why it is set again afterwards.
        fill();
        list_->setCurrentRow(row);
    }
}

void LayerListDialog::accept() {
    const std::vector<MapLayerEntry*> layers = map_.layers();
    // The loop stops at the shorter of the layer list and the rows, so neither is read past its
    // end. Saving comes after it, once all the flags are in place.
    for (std::size_t i = 0; i < layers.size() && static_cast<int>(i) < list_->count(); ++i)
        layers[i]->visible = list_->item(static_cast<int>(i))->checkState() == Qt::Checked;
    map_.save();
    QDialog::accept();
}

// ---------------------------------------------------------------- export lists

ExportTablesDialog::ExportTablesDialog(QWidget* parent, const QString& caption,
                                       std::function<bool(const std::string&)> hasData)
    : ChoiceDialog(parent, ChoiceDialog::Documents,
                   caption.isEmpty() ? QStringLiteral("Выберите документ") : caption),
      hasData_(std::move(hasData)) {
    auto* reports = new QGroupBox(QStringLiteral("Отчеты"), this);
    auto* reportsLayout = new QVBoxLayout(reports);
    auto* tables = new QGroupBox(QStringLiteral("Таблицы"), this);
    auto* tablesLayout = new QVBoxLayout(tables);
    // Radio buttons exclude each other by themselves only among siblings. These end up in two
    // group boxes, so the button group is what keeps a single one checked across both.
    auto* group = new QButtonGroup(this);
    // The number serves only to form the button's object name, such as "c1348"; the kind decides
    // the group box and the slot in kindButtons_.
    const std::array<std::tuple<int, const char*, ExportKind>, 5> kinds = {{
        {1348, "Полные ", ExportKind::Full},
        {1349, "Компактные", ExportKind::Compact},
        {1350, "Совмещенные", ExportKind::Combined},
        {1290, "Расчетная схема", ExportKind::Scheme},
        {1291, "Система теплоснабжения", ExportKind::HeatSupply},
    }};
    // Slots are indexed by the numeric value of the kind, so the five kinds must have the values 0
    // to 4. A further kind needs a larger vector as well as a row in the table.
    kindButtons_.resize(5);
    for (const auto& [id, text, kind] : kinds) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        button->setObjectName(QStringLiteral("c%1").arg(id));
        group->addButton(button, static_cast<int>(kind));
        (kind == ExportKind::Scheme || kind == ExportKind::HeatSupply ? tablesLayout : reportsLayout)
            ->addWidget(button);
        kindButtons_[static_cast<std::size_t>(kind)] = button;
        // In C++17 a lambda cannot capture a structured binding, so the kind is first copied to an
        // ordinary variable.
        const ExportKind chosen = kind;
        connect(button, &QRadioButton::clicked, this, [this, chosen] {
            kind_ = chosen;
            fillList();
        });
    }
    // setChecked() does not emit clicked, so this neither sets kind_ nor fills the list. The
    // button in slot 0 has to agree with the initial value of kind_, which is Full.
    kindButtons_[0]->setChecked(true);
    auto* kindsRow = new QHBoxLayout;
    kindsRow->addWidget(reports);
    kindsRow->addWidget(tables);
    // The cast relies on the base dialog having a QVBoxLayout. Index 0 places the kinds above
    // everything the base class has laid out.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, kindsRow);
}

QRadioButton* ExportTablesDialog::kindButton(ExportKind kind) const {
    return kindButtons_.at(static_cast<std::size_t>(kind));
}

// Rebuilds the rows for the current kind_. hasData_ is asked only about names of that kind, and
// when it is empty every such name is listed.
void ExportTablesDialog::fillList() {
    list()->clear();
    for (int index = 0; index < items().size(); ++index) {
        const std::string& name = items().items()[static_cast<std::size_t>(index)];
        if (exportKindOf(name) != kind_ || (hasData_ && !hasData_(name)))
            continue;
        // The row is given the position in items(), not its place among the rows shown: if only
        // items 2 and 5 pass the filter, the two rows carry 2 and 5.
        addRow(index, qs(exportShownName(name)));
    }
}

void ExportTablesDialog::accept() {
    // The base class goes first because the chosen index and text are read after it. A negative
    // index means nothing was chosen, and the text then gets no prefix.
    ChoiceDialog::accept();
    // The chosen text is the full name: the kind's prefix back in front.
    if (chosenIndex() >= 0)
        setChosenText(QString::fromUtf8(exportPrefix(kind_)) + chosenText());
}

// ---------------------------------------------------------------- changed objects

ChangedObjectsDialog::ChangedObjectsDialog(QWidget* parent)
    : QDialog(parent), tableList_(new QComboBox(this)), date_(new QDateEdit(this)),
      userList_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Выберите дату и пользователя"));
    tableList_->setObjectName(QStringLiteral("c1385"));
    date_->setObjectName(QStringLiteral("c1337"));
    userList_->setObjectName(QStringLiteral("c14029"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    auto* layout = new QVBoxLayout(this);
    auto* table = new QHBoxLayout;
    table->addWidget(new QLabel(QStringLiteral("Таблица")));
    table->addWidget(tableList_, 1);
    layout->addLayout(table);
    auto* date = new QHBoxLayout;
    date->addWidget(new QLabel(QStringLiteral("Начальная дата изменений")));
    date->addWidget(date_);
    layout->addLayout(date);
    layout->addWidget(userList_);
    layout->addWidget(okCancelButtons(this));
    connect(userList_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// The lists are filled here and not in the constructor because the caller sets the public fields
// after construction. Each show event starts over from those fields, dropping what was selected
// before.
void ChangedObjectsDialog::showEvent(QShowEvent* event) {
    userList_->clear();
    userList_->addItems(users);
    if (userList_->count() > 0)
        userList_->setCurrentRow(0);
    tableList_->clear();
    tableList_->addItems(tables);
    // Adding items makes the combo box select the first one, so the index is set last. The default
    // of -1 leaves no table selected.
    tableList_->setCurrentIndex(initialTable);
    date_->setDate(startDate);
    QDialog::showEvent(event);
}

void ChangedObjectsDialog::accept() {
    // startDate works both ways: it is the date shown at first and, after OK, the date the user
    // picked.
    startDate = date_->date();
    const QListWidgetItem* user = userList_->currentItem();
    // The current item counts only while it is selected; otherwise the chosen user is an empty
    // string, as it is with an empty list.
    chosenUser_ = user && user->isSelected() ? user->text() : QString();
    chosenTable_ = tableList_->currentIndex() >= 0 ? tableList_->currentText() : QString();
    QDialog::accept();
}

// ---------------------------------------------------------------- file lists

FileListDialog::FileListDialog(QWidget* parent, std::set<QString>& files, int kind)
    : QDialog(parent), files_(files), list_(new QListWidget(this)) {
    setWindowTitle(kind == 1 ? QStringLiteral("Список цифровых карт")
                             : QStringLiteral("Список дополнительных схем"));
    list_->setObjectName(QStringLiteral("c14029"));
    // With sorting on, an added path moves to its sorted place, so a row number is not the order
    // of adding.
    list_->setSortingEnabled(true);
    for (const QString& file : files_)
        list_->addItem(file);
    const QString filter = kind == 1 ? QStringLiteral("Файлы ArcMap (*.mdb);;Файлы ArcMap (*.shp)")
                                     : QStringLiteral("Исходные файлы (*.mdb)");
    // The default chooser keeps its own copy of the filter, since it runs long after the
    // constructor has ended. setFileChooser() can replace it.
    chooseFiles_ = [filter](QWidget* owner) {
        return QFileDialog::getOpenFileNames(owner, QString(), QString(), filter);
    };
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    add->setObjectName(QStringLiteral("c156"));
    auto* remove = new QPushButton(QStringLiteral("Удалить"), this);
    remove->setObjectName(QStringLiteral("c1220"));
    connect(add, &QPushButton::clicked, this, &FileListDialog::addFiles);
    connect(remove, &QPushButton::clicked, this, &FileListDialog::removeSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    layout->addLayout(row);
    layout->addWidget(okCancelButtons(this));
}

void FileListDialog::addFiles() {
    for (const QString& path : chooseFiles_ ? chooseFiles_(this) : QStringList()) {
        // An empty path is treated as already listed and so skipped. Paths added earlier in the
        // same pick are compared too. A listed "C:/maps/city.mdb" keeps out "c:/MAPS/city.mdb",
        // and also "C:/maps/city", being a prefix of it.
        bool listed = path.isEmpty();
        for (int row = 0; row < list_->count() && !listed; ++row)
            listed = list_->item(row)->text().startsWith(path, Qt::CaseInsensitive);
        if (!listed)
            list_->addItem(path);
    }
}

void FileListDialog::removeSelected() {
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // takeItem() hands ownership of the item to the caller, so it has to be deleted here.
    delete list_->takeItem(row);
    // The row above the removed one becomes current: removing row 3 selects row 2, and removing
    // row 0 selects the new row 0.
    if (list_->count() > 0)
        list_->setCurrentRow(std::max(0, row - 1));
}

void FileListDialog::accept() {
    // The caller's set is replaced as a whole, which covers additions and removals alike. Until
    // this point it is unchanged, so cancelling keeps the old files.
    files_.clear();
    for (int row = 0; row < list_->count(); ++row)
        files_.insert(list_->item(row)->text());
    QDialog::accept();
}

} // namespace pelta::app
