/*
 * Shows the records of a table as a tabbed card, collects what the user changed and writes it back
 * after the card closes. OnInitDialog loads the values into cache_, builds the pages from the card
 * description or, without one, from the field list, and then has each page create its controls.
 * The pages keep their own changes until OK or the table button merges them into changes_. The
 * card itself does not save: the show functions at the end run it, pass changes() to
 * writeCardChanges and open the table window if that was asked for.
 */
#include "results/records/objectcarddlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <fstream>

#include "dbaccess/dbfile.h"
#include "dbaccess/fontprofile.h"
#include "dbaccess/valuetext.h"
#include "gis/map/mapclassifier.h"
#include "gis/map/mapdatabase.h"
#include "model/networktables.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"
#include "platform/fs/folders.h"
#include "platform/profile/profile.h"
#include "platform/text/utf8.h"
#include "results/gui/profilefonts.h"
#include "results/gui/tablehelpdlg.h"
#include "results/lookupliststore.h"
#include "results/records/formdialog.h"

namespace pelta::results {

namespace {

constexpr int kBoolType = static_cast<int>(dao::DataType::Boolean);
constexpr int kDateType = static_cast<int>(dao::DataType::Date);
constexpr const char* kSettings = "Settings";

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Settings go to the profile supplied by the caller when there is one, else to the program's own.
// Reading and writing both come through here, so they use the same profile.
profile::Profile& profileOf(const ObjectCardServices& services) {
    return services.profile ? *services.profile : profile::programProfile();
}

} // namespace

// Builds the frame and the buttons only. The pages need data from the table and are added by
// OnInitDialog, which has to run before the card is shown.
CObjectCardDlg::CObjectCardDlg(QWidget* parent, dbaccess::CDbFile& table, std::string tableName,
                               std::string source, int recordKey, const ObjectCardServices& services,
                               bool readOnly)
    : QDialog(parent), table_(table), tableName_(std::move(tableName)), source_(std::move(source)),
      recordKey_(recordKey), services_(services), readOnly_(readOnly), tabs_(new QTabWidget),
      ok_(new QPushButton(QStringLiteral("OK"))), cancel_(new QPushButton(QStringLiteral("Отменить"))),
      tableButton_(new QPushButton(QStringLiteral("Таблица"))),
      menuButton_(new QPushButton(QStringLiteral("Меню"))) {
    setObjectName(QStringLiteral("CObjectCardDlg"));
    tabs_->setObjectName(QStringLiteral("cardTabs"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tabs_, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {ok_, cancel_, tableButton_, menuButton_}) {
        button->setFixedWidth(80);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CObjectCardDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CObjectCardDlg::reject);
    connect(tableButton_, &QPushButton::clicked, this, &CObjectCardDlg::OnTableButton);
    // The commands of the card's window menu.
    auto* menu = new QMenu(menuButton_);
    menu->addAction(QStringLiteral("Шрифт"), this, [this] {
        bool accepted = false;
        // A card without pages offers the dialog's own font as the starting choice.
        const QFont chosen = QFontDialog::getFont(&accepted, page(0) ? page(0)->formFont() : font(), this);
        if (accepted)
            applyFont(chosen);
    });
    QAction* copy = menu->addAction(QStringLiteral("Копировать данные из Геобазы"), this,
                                    [this] { OnCopyFromGeobase(); });
    copy->setEnabled(!readOnly_);
    menuButton_->setMenu(menu);
    // "Таблица" hands the table to the caller's table window.
    tableButton_->setVisible(!readOnly_ && static_cast<bool>(services.openTable));
    cancel_->setVisible(!readOnly_);
    resize(640, 600);
}

CObjectCardDlg::~CObjectCardDlg() = default;

void CObjectCardDlg::tell(const std::string& text) {
    if (services_.tell)
        services_.tell(this, text);
    else
        QMessageBox::information(this, windowTitle(), qt(text));
}

// Names without an entry in captions_ are shown as they are.
std::string CObjectCardDlg::displayText(const std::string& caption) const {
    const auto found = captions_.find(caption);
    return found == captions_.end() ? caption : found->second;
}

void CObjectCardDlg::OnInitDialog() {
    // A second call would add the same pages again, so the first one sets a flag.
    if (built_)
        return;
    built_ = true;
    setWindowTitle(readOnly_ ? qt(tableName_ + " (только просмотр)") : qt(tableName_));
    if (services_.lookups)
        services_.lookups->readQueryTabs(table_.GetDatabasePath(), tableName_);
    captions_ = readCardCaptions(services_.programFolder, tableName_);
    // The cache must be loaded before any page is built: the pages take field types, sizes and
    // texts from it, and count_, the number of records, decides how many controls stand beside
    // each caption.
    count_ = cache_.Load(table_, tableName_, source_, recordKey_);
    geobaseNumber_ = cache_.geobaseNumber();
    std::vector<CardTab> tabs;
    if (readCardDescription(services_.programFolder, tableName_, tabs)) {
        for (const CardTab& tab : tabs)
            BuildPage(tab);
    } else {
        BuildDefaultPage();
    }
    // Controls do not exist until OnInitialUpdate has run, and makeReadOnly works on controls, so
    // it has to come second.
    for (CFormDialog* form : pages_) {
        form->OnInitialUpdate();
        if (readOnly_)
            makeReadOnly(*form);
    }
    restorePlacement();
}

// Adds an empty page to the tabs and to pages_. The tab widget becomes its Qt parent and deletes
// it; pages_ only points to it.
CFormDialog* CObjectCardDlg::newPage(const std::string& caption) {
    auto* form = new CFormDialog;
    form->setObjectName(QStringLiteral("cardPage%1").arg(pages_.size()));
    form->setHelpHandler([this](int mode, const std::string& table, const std::string& field) {
        (void)mode;
        showFieldHelpText(table, field, this, services_.programFolder.string());
    });
    form->setFileCommand([this](FormField& button) { OpenFile(button); });
    tabs_->addTab(form, qt(caption));
    pages_.push_back(form);
    return form;
}

// Builds the entries of a drop-down list from a database table. The operands are the database key,
// the table, the code column and the text column. The result starts with the two leading entries
// that a form list has, followed by code and text in turn: one row (5, "Open") gives "1", "2",
// "5", "Open". Too few operands or an unknown key give the two leading entries alone.
std::vector<std::string> CObjectCardDlg::FillTableList(const std::vector<std::string>& operands) const {
    std::vector<std::string> list{"1", "2"};
    if (operands.size() < 4)
        return list;
    const std::string& key = operands[0];
    std::string path;
    if (key == "MAIN")
        path = table_.GetDatabasePath();
    else if (key == "СтандОбор")
        path = fs::findNoCase(services_.programFolder, "СтандОбор.mdb")
                   .value_or(services_.programFolder / "СтандОбор.mdb")
                   .string();
    else
        return list;
    try {
        dao::Database db;
        dao::OpenOptions options;
        options.readOnly = true;
        db.open(path, options);
        dao::Recordset rs(db);
        rs.open(dao::SqlText("SELECT DISTINCT ")
                    .sql(dao::bracketName(operands[2]))
                    .sql(", ")
                    .sql(dao::bracketName(operands[3]))
                    .sql(" FROM ")
                    .table(db.resolveTableName(operands[1])),
                dao::RecordsetType::Snapshot, dao::ReadOnly);
        for (; !rs.isEOF(); rs.moveNext()) {
            list.push_back(dbaccess::variantToText(rs.value(0)));
            list.push_back(dbaccess::variantToText(rs.value(1)));
        }
    } catch (const dao::DaoException&) {
        // Pairs read before the failure are dropped as well, so the list is either complete or
        // without choices.
        return {"1", "2"};
    }
    return list;
}

// Builds one page from its description: each usable line becomes a caption followed by one control
// per record. For a date field and two records the fields are caption, edit 0, button 0, edit 1,
// button 1, after which the line ends. A control's groupKey is its record index, under which the
// form later reports changes.
bool CObjectCardDlg::BuildPage(const CardTab& tab) {
    CFormDialog& form = *newPage(tab.caption);
    for (const std::string& text : tab.lines) {
        const std::vector<std::string> tokens = splitCardTokens(text);
        if (tokens.empty())
            continue;
        const CardFieldLine line = decodeCardLine(tokens);
        CardFieldValue first;
        // The check comes before the caption is added, so a line naming a field that the cache
        // does not have leaves no trace on the page.
        if (!cache_.GetValue(line.field, 0, first))
            continue;
        std::vector<std::string> values;
        for (int k = 0; k < count_; ++k) {
            CardFieldValue value;
            // A record without a value for the field still gets an empty text, which keeps values
            // at count_ entries and lets the loops below index it by record.
            values.push_back(cache_.GetValue(line.field, k, value) ? value.text : std::string());
        }
        // The line is skipped before operands[0] is used further down. The warning is logged for
        // the first such line of the card only.
        if (line.kind == "ComboTable" && line.operands.size() < 4) {
            if (!shortComboLogged_)
                qWarning("%s: the ComboTable line of %s needs a database, a table and two columns",
                         tableName_.c_str(), line.field.c_str());
            shortComboLogged_ = true;
            continue;
        }
        // A null here means that the form holds its maximum number of fields, so the remaining
        // lines could not be added either.
        if (!form.AddField(FormCaption, displayText(line.caption)))
            break;
        bool editable = !readOnly_;
        bool withButton = first.type == kDateType;
        bool added = false;
        // The lambda sees editable by reference, as it stands at the call. The branches that call
        // it have not cleared the flag, so it still equals !readOnly_ there.
        const auto addLists = [&](const std::vector<std::string>& list, const std::string& tableName) {
            for (int k = 0; k < count_; ++k)
                if (FormField* field = form.AddField(FormDropDown, line.field)) {
                    field->list = list;
                    field->value = values[static_cast<std::size_t>(k)];
                    field->groupKey = k;
                    field->tableName = tableName;
                    field->editable = editable;
                }
            added = true;
        };
        dbaccess::LookupList lookup;
        if (line.kind == "Table" || line.kind == "EditTable" || line.kind == "Dialog_Call" ||
            line.kind == "EditCALL" || line.kind == "File") {
            // The command is kept under the field name, which the button shares, so that OpenFile
            // can find it later. A second line for the same field replaces the first.
            commandOperands_[line.field] = line.command;
            withButton = true;
            // For these two kinds the edit box only displays the value and cannot be typed in.
            if (line.kind == "Table" || line.kind == "Dialog_Call")
                editable = false;
        } else if (line.kind == "ComboTable") {
            addLists(FillTableList(line.operands), line.operands[0]);
        } else if (line.kind == "Combo") {
            // The command is used as the list unchanged, so its own first two entries take the
            // leading places that the other branches fill with "1" and "2".
            addLists(line.command, tableName_);
        } else if (line.kind == "Edit" && first.type == kBoolType) {
            for (int k = 0; k < count_; ++k)
                if (FormField* field = form.AddField(FormCheckBox, line.field)) {
                    field->value = values[static_cast<std::size_t>(k)];
                    field->groupKey = k;
                    field->tableName = tableName_;
                    field->editable = editable;
                }
            // A ReadOnly line skips the lookup list and falls through to a plain edit box, which
            // is then marked as not editable.
            added = true;
        } else if (line.kind != "ReadOnly" && services_.lookups &&
                   services_.lookups->getLookupList(tableName_, line.field, lookup)) {
            std::vector<std::string> list{"1", "2"};
            for (const auto& [code, shown] : lookup) {
                list.push_back(code);
                list.push_back(shown);
            }
            addLists(list, tableName_);
        }
        if (line.kind == "ReadOnly")
            editable = false;
        // Lines that got no list or check box end up here, including those whose command only
        // asked for a button.
        if (!added)
            for (int k = 0; k < count_; ++k) {
                FormField* edit = form.AddField(FormEdit, line.field);
                if (!edit)
                    break;
                edit->value = values[static_cast<std::size_t>(k)];
                edit->daoType = first.type;
                edit->size = first.size;
                edit->editable = editable;
                edit->groupKey = k;
                edit->tableName = tableName_;
                if (withButton)
                    if (FormField* button = form.AddField(FormButton, line.field)) {
                        // The button keeps a pointer to its edit. The form stores its fields in a
                        // deque, so adding more at the end does not move them.
                        button->linked = edit;
                        button->tableName = tableName_;
                        button->groupKey = k;
                    }
            }
        form.ClearLastFieldFlag();
    }
    return true;
}

// Used when the table has no card description: each cached field gets its own line, in cache
// order. Only record 0 is shown, and groupKey keeps its default of 0, so changes are reported for
// that record.
void CObjectCardDlg::BuildDefaultPage() {
    CFormDialog& form = *newPage(tableName_);
    for (int i = 0; i < cache_.fieldCount(); ++i) {
        const std::string name = cache_.GetFieldName(i);
        CardFieldValue value;
        if (!cache_.GetValue(name, 0, value))
            continue;
        if (!form.AddField(FormCaption, displayText(name)))
            break;
        dbaccess::LookupList lookup;
        FormField* field = nullptr;
        if (services_.lookups && services_.lookups->getLookupList(tableName_, name, lookup)) {
            field = form.AddField(FormDropDown, name);
            if (field) {
                field->list = {"1", "2"};
                for (const auto& [code, shown] : lookup) {
                    field->list.push_back(code);
                    field->list.push_back(shown);
                }
            }
        } else {
            field = form.AddField(value.type == kBoolType ? FormCheckBox : FormEdit, name);
        }
        if (!field)
            break;
        field->value = value.text;
        field->daoType = value.type;
        field->size = value.size;
        field->tableName = tableName_;
        field->editable = !readOnly_;
        // Date edits get a button here; other edits do not, as there is no description that could
        // attach a command.
        if (field->kind == FormEdit && value.type == kDateType)
            if (FormField* button = form.AddField(FormButton, name))
                button->linked = field;
        form.ClearLastFieldFlag();
    }
}

// Control ids are taken to run from kFirstControlId without gaps, one per field, and captions or
// missing controls are passed over. Edits become read-only rather than disabled, so their text can
// still be selected and copied. Date buttons are disabled, but file buttons stay active so that a
// document can be opened from a read-only card.
void CObjectCardDlg::makeReadOnly(CFormDialog& form) {
    for (int i = 0; i < form.fieldCount(); ++i) {
        FormField* field = form.fieldOfControl(CFormDialog::kFirstControlId + i);
        if (!field || !field->control)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(field->control))
            edit->setReadOnly(true);
        else if (field->kind == FormDropDown || field->kind == FormCheckBox)
            field->control->setEnabled(false);
        else if (field->kind == FormButton && field->linked && field->linked->daoType == kDateType)
            field->control->setEnabled(false);
    }
}

// Opens the document named in the button's edit box, or lets the user choose one first if the box
// is empty. Buttons whose command is not "File" are ignored.
void CObjectCardDlg::OpenFile(FormField& button) {
    const auto operands = commandOperands_.find(button.name);
    if (operands == commandOperands_.end())
        return;
    const std::vector<std::string>& entries = operands->second;
    if (entries.size() < 4 || entries[1] != "File" || !button.linked)
        return;
    CFormDialog* form = nullptr;
    // The button does not know its page, so it is looked up by address; the page is needed to read
    // and set the text of the edit.
    for (CFormDialog* page : pages_)
        for (int i = 0; i < page->fieldCount() && !form; ++i)
            if (page->fieldOfControl(CFormDialog::kFirstControlId + i) == &button)
                form = page;
    if (!form)
        return;
    std::string path = form->GetFieldText(*button.linked);
    if (path.empty() && !readOnly_) {
        if (services_.chooseFile)
            path = services_.chooseFile(this, entries[2], entries[3]);
        else
            path =
                QFileDialog::getOpenFileName(this, QString(), QString(),
                                             qt(entries[3]).replace(QLatin1Char('|'), QStringLiteral(";;")))
                    .toStdString();
        if (!path.empty())
            form->SetFieldText(*button.linked, path);
    }
    if (path.empty())
        return;
    // The document check comes first and stops the evaluation, so a path it refuses never reaches
    // the opener. The user sees the same message in both cases.
    const bool opened = isOpenableDocument(path) &&
                        (services_.openDocument ? services_.openDocument(path)
                                                : QDesktopServices::openUrl(QUrl::fromLocalFile(qt(path))));
    if (!opened)
        tell("Не могу открыть\n" + path);
}

// Pages are tried in tab order and the first that has the field wins; a field of the same name on
// a later page keeps its text.
bool CObjectCardDlg::SetPageFieldText(const std::string& name, const std::string& text) {
    for (CFormDialog* form : pages_)
        if (form->SetFieldTextByName(tableName_, name, text))
            return true;
    return false;
}

// Returns the text of the first edit box with this name, ignoring case. An empty result can mean
// an empty box or no such field.
std::string CObjectCardDlg::GetPageFieldText(const std::string& name) const {
    for (CFormDialog* form : pages_)
        for (int i = 0; i < form->fieldCount(); ++i) {
            FormField* field = form->fieldOfControl(CFormDialog::kFirstControlId + i);
            if (field && field->kind == FormEdit && field->control && text::equalNoCase(field->name, name))
                return form->GetFieldText(*field);
        }
    return {};
}

// Finds the geobase layer that matches this card's table. The node kinds are tried from 1 until
// one has no name; a kind called X matches the table "X ПС". If none matches, nothing is copied
// and no message appears.
void CObjectCardDlg::OnCopyFromGeobase() {
    if (geobaseNumber_ <= 0) {
        tell("Объект геобазы не существует");
        return;
    }
    for (int kind = 1; kind < 256; ++kind) {
        const std::string_view name = model::nodeKindName(kind);
        if (name.empty())
            break;
        if (std::string(name) + " ПС" != tableName_)
            continue;
        const std::string layer(model::geobaseTableForKind(kind));
        tell(layer);
        CopyFromGeobase(layer, geobaseNumber_, tableName_);
        return;
    }
}

// Copies values of one geobase object into the open form, guided by the file tabs/<table>.copy.
// Its lines come in pairs, the form field first and the layer column second. The values land in
// the edit boxes, not in the table.
void CObjectCardDlg::CopyFromGeobase(const std::string& layerName, int number, const std::string& tableName) {
    gismap::CMapClassifier* classifier = services_.classifier ? services_.classifier() : nullptr;
    gismap::CMapLayer* layer = classifier ? classifier->FindLayer(layerName) : nullptr;
    if (!layer) {
        tell("Объект геобазы не существует");
        return;
    }
    const auto copyFile = fs::findNoCase(services_.programFolder, "tabs/" + tableName + ".copy");
    std::ifstream in;
    if (copyFile)
        in.open(*copyFile, std::ios::binary);
    // Without a copy file the stream was never opened yet still tests as good; that case ends at
    // the first getline below, with nothing copied.
    if (!in || !layer->database || !layer->database->database)
        return;
    dbaccess::CDbFile cursor(*layer->database->database);
    if (!cursor.OpenRecordset(layer->name, true, false) || !cursor.FindByKey(number))
        return;
    // The file is opened in binary mode, so the carriage return of a CRLF line has to be removed
    // here, or the names would not match. Longer lines are cut to 510 bytes.
    const auto readLine = [&in](std::string& line) {
        if (!std::getline(in, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 510)
            line.resize(510);
        return true;
    };
    std::string field, column;
    // An unpaired last line is ignored, and a pair whose column is not in the layer is skipped
    // while the rest go on.
    while (readLine(field) && readLine(column)) {
        if (cursor.FindField(column) <= 0)
            continue;
        SetPageFieldText(field, cursor.GetFieldString(column));
    }
    cursor.CloseRecordset();
}

// The font is applied to the open pages at once and stored under "Dialog New", the entry that the
// default form font is read from.
void CObjectCardDlg::applyFont(const QFont& chosen) {
    for (CFormDialog* form : pages_)
        form->SetFormFont(chosen);
    dbaccess::writeFontProfile(profileOf(services_), "Dialog New", toFontDescription(chosen), 0);
}

// Merges the changes of the pages by record index and field name. If two pages changed the same
// field of the same record, the later tab wins. The window placement is saved here too, so callers
// need not do it.
void CObjectCardDlg::CollectChanges() {
    for (CFormDialog* form : pages_)
        for (const auto& [index, fields] : form->changes())
            for (const auto& [name, text] : fields)
                changes_[index][name] = text;
    savePlacement();
}

void CObjectCardDlg::savePlacement() {
    profile::Profile& profile = profileOf(services_);
    // A maximised window stores its normal rectangle, so that it does not come back as an ordinary
    // window of full-screen size.
    const QRect place = normalGeometry().isValid() ? normalGeometry() : geometry();
    profile.writeInt(kSettings, "nd_bx", place.left());
    profile.writeInt(kSettings, "nd_by", place.top());
    profile.writeInt(kSettings, "nd_cx", place.width());
    profile.writeInt(kSettings, "nd_cy", place.height());
}

void CObjectCardDlg::restorePlacement() {
    const profile::Profile& profile = profileOf(services_);
    const int width = profile.getInt(kSettings, "nd_cx", 0);
    const int height = profile.getInt(kSettings, "nd_cy", 0);
    // A missing or zero size means that no placement is stored, and the size set in the
    // constructor stays.
    if (width > 0 && height > 0)
        setGeometry(profile.getInt(kSettings, "nd_bx", 0), profile.getInt(kSettings, "nd_by", 0), width,
                    height);
}

void CObjectCardDlg::OnOK() {
    if (!readOnly_)
        CollectChanges();
    else
        savePlacement();
    done(kCardOk);
}

// Works like OK but ends with another result code, which tells the show functions to open the
// table window after saving.
void CObjectCardDlg::OnTableButton() {
    CollectChanges();
    done(kCardTableEnd);
}

// Escape and the window's close button arrive here as well in Qt, so the placement is saved on
// those paths too. The pages' changes are not collected and are lost with the card.
void CObjectCardDlg::reject() {
    savePlacement();
    done(kCardCancel);
}

namespace {

int runCard(CObjectCardDlg& card) {
    card.OnInitDialog();
    return card.exec();
}

} // namespace

// Opens the source once as a test, so that no card appears for a table that cannot be read, and
// closes it again before the card loads its data. The key -1 goes to both the card and
// writeCardChanges, so that loading and saving address the same records.
int showObjectCard(QWidget* parent, dbaccess::CDbFile& table, const std::string& tableName,
                   const std::string& source, const ObjectCardServices& services) {
    if (!table.OpenRecordset(source.empty() ? tableName : source, true, false))
        return kCardCancel;
    table.CloseRecordset();
    CObjectCardDlg card(parent, table, tableName, source, -1, services);
    const int result = runCard(card);
    if (result != kCardCancel) {
        const std::string failure = writeCardChanges(table, tableName, source, -1, card.changes());
        if (!failure.empty() && services.tell)
            services.tell(parent, failure);
        else if (!failure.empty())
            QMessageBox::warning(parent, qt(tableName), qt(failure));
    }
    // The table window comes after the changes are written, so it can show the saved values. It
    // opens even when saving reported a failure.
    if (result == kCardTableEnd && services.openTable)
        services.openTable(parent, table.GetDatabasePath(), tableName);
    return result;
}

int showObjectCardOfDatabase(QWidget* parent, const std::string& databasePath, const std::string& tableName,
                             const std::string& source, const ObjectCardServices& services) {
    dbaccess::CDbFile table;
    if (!table.OpenDatabase(databasePath, ""))
        return kCardCancel;
    const int result = showObjectCard(parent, table, tableName, source, services);
    table.CloseDatabase();
    return result;
}

// Shows the card for the one record with the given key. The database stays open until the changes
// are written, because writeCardChanges uses the same connection as the card.
int showRecordCard(QWidget* parent, const std::string& databasePath, const std::string& tableName, int key,
                   const ObjectCardServices& services) {
    dbaccess::CDbFile table;
    if (!table.OpenDatabase(databasePath, ""))
        return kCardCancel;
    CObjectCardDlg card(parent, table, tableName, "", key, services);
    const int result = runCard(card);
    if (result != kCardCancel) {
        const std::string failure = writeCardChanges(table, tableName, "", key, card.changes());
        if (!failure.empty())
            services.tell ? services.tell(parent, failure)
                          : (void)QMessageBox::warning(parent, qt(tableName), qt(failure));
    }
    if (result == kCardTableEnd && services.openTable)
        services.openTable(parent, databasePath, tableName);
    table.CloseDatabase();
    return result;
}

// Shows the card read-only and writes nothing back. The result is kCardOk whatever happens, even
// when the database cannot be opened, so callers cannot use it to detect a failure.
int showGeobaseObjectCard(QWidget* parent, const std::string& databasePath, const std::string& tableName,
                          int key, const ObjectCardServices& services) {
    dbaccess::CDbFile table;
    if (!table.OpenDatabase(databasePath, ""))
        return kCardOk;
    CObjectCardDlg card(parent, table, tableName, "", key, services, true);
    runCard(card);
    table.CloseDatabase();
    return kCardOk;
}

} // namespace pelta::results
