/*
 * Finds a building by area, street and house, either in a layer of the digital map or in the
 * scheme's own building table, and moves an AddressView to what it found. A choice in one list
 * runs SQL through the helpers at the top, which turn DAO errors into empty results or false, and
 * the rows fill the next list. IDs from the database are then looked up in the layer's object
 * index, where the selected flag is the mark. Those flags belong to the layer, so the page and the
 * layer dialog overwrite each other's marks when they work on the same one. The page reacts
 * through handlers gated by ready_, while the two dialogs leave their result in fields that accept
 * resets first.
 */
#include "app/gui/map/addresspage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "dbaccess/dbfile.h"
#include "dbaccess/valuetext.h"
#include "gis/map/digitalmap.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/sqltext.h"

namespace pelta::app {

namespace {

// The list entry that stands for no restriction by area. It is recognised by its text, so the
// entry added in refill and the comparisons must use this one constant.
constexpr const char* kWholeCity = "Город";

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The rows of a statement, each with its first `columns` values as text; none when it fails.
std::vector<std::vector<std::string>> rowsOf(dao::Database* db, const dao::SqlText& statement, int columns) {
    std::vector<std::vector<std::string>> rows;
    if (!db)
        return rows;
    try {
        dao::Recordset rs(*db);
        rs.open(statement, dao::RecordsetType::Snapshot, dao::ReadOnly);
        const int width = std::min(columns, rs.fieldCount());
        for (; !rs.isEOF(); rs.moveNext()) {
            std::vector<std::string> row;
            for (int c = 0; c < width; ++c)
                row.push_back(dbaccess::variantToText(rs.value(c)));
            // Pads a short row with empty strings, so callers may index up to columns - 1 without
            // a check. With columns = 2 and a statement of one field, width is 1 and row[1]
            // becomes "".
            row.resize(static_cast<std::size_t>(columns));
            rows.push_back(std::move(row));
        }
    } catch (const dao::DaoException&) {
        // Rows read before the error are dropped too: a caller gets the complete result or
        // nothing, never a part of it.
        rows.clear();
    }
    return rows;
}

// Column 1 of each row, empty texts left out.
std::vector<std::string> textsOf(dao::Database* db, const dao::SqlText& statement) {
    std::vector<std::string> texts;
    for (const auto& row : rowsOf(db, statement, 1))
        if (!row[0].empty())
            texts.push_back(row[0]);
    return texts;
}

// "select [house], ID from [layer] where [column] = value" (DISTINCT when asked).
dao::SqlText housesAndIds(const std::string& houseColumn, const std::string& layer, const std::string& column,
                          const std::string& value, bool distinct = false) {
    // Callers rely on the column order: row[0] is the house and row[1] the ID. DISTINCT covers the
    // pair, so a house standing under two IDs still gives two rows.
    dao::SqlText sql(distinct ? "SELECT DISTINCT " : "SELECT ");
    sql.sql(dao::bracketName(houseColumn))
        .sql(", ID FROM ")
        .sql(dao::bracketName(layer))
        .sql(" WHERE ")
        .sql(dao::bracketName(column))
        .sql(" = ")
        .value(value);
    return sql;
}

// The statement ends right after the table name, so a caller can append a condition; the appended
// text has to begin with a space.
dao::SqlText selectDistinct(const std::string& column, const std::string& table) {
    dao::SqlText sql("SELECT DISTINCT ");
    sql.sql(dao::bracketName(column)).sql(" FROM ").sql(dao::bracketName(table));
    return sql;
}

void fill(QListWidget* list, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        list->addItem(qt(text));
}

// Sorts the whole box, including entries added before the call, so an empty entry stays on top.
// The order is that of text: "10" comes before "2".
void fill(QComboBox* box, const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        box->addItem(qt(text));
    box->model()->sort(0);
}

// A list can have a current item that is not selected, so both are tested; without a selection the
// result is the empty string.
std::string selectedText(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

// "Укажите адрес": the rows of boxes, then OK and cancel.
void addressForm(QDialog& dialog, const std::vector<std::pair<QString, QWidget*>>& rows) {
    dialog.setWindowTitle(QStringLiteral("Укажите адрес"));
    auto* form = new QFormLayout;
    for (const auto& [label, box] : rows)
        form->addRow(label, box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The boxes arrive without a parent. Installing this layout on the dialog and adding the form
    // to it makes the dialog their parent, and so their owner.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // QDialog::accept and reject are virtual, so the buttons reach the overrides of the derived
    // dialogs.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
}

// Null for a missing layer as well as for a layer without a database, so a non-null result also
// proves that the layer pointer may be used.
dao::Database* databaseOf(const gismap::CMapLayer* layer) {
    return layer && layer->database ? layer->database->database : nullptr;
}

// Positions in the index count from 1, hence n - 1 below, and a value under 1 means the object is
// not there. An empty ID text becomes 0 through atol and is refused by the id test. The box may be
// null when the caller needs no extent.
bool markIndexed(gismap::CMapLayer& layer, std::int32_t id, MarkedBox* box) {
    const int n = layer.IndexOfObject(id);
    if (id < 1 || n < 1)
        return false;
    gismap::MapObject& object = layer.objects[static_cast<std::size_t>(n - 1)];
    object.selected = 1;
    if (box)
        box->widen(object.extent);
    return true;
}

// The ID and shape of the building at the street and house of the layer.
bool buildingShape(gismap::CMapLayer& layer, const std::string& streetColumn, const std::string& street,
                   const std::string& houseColumn, const std::string& house, std::int32_t& id,
                   dbaccess::MapShape& shape) {
    dao::Database* db = databaseOf(&layer);
    if (!db)
        return false;
    const std::string geometry = layer.geometryField.empty() ? std::string("SHAPE") : layer.geometryField;
    dao::SqlText sql("SELECT ID, ");
    sql.sql(dao::bracketName(geometry))
        .sql(" FROM ")
        .sql(dao::bracketName(layer.name))
        .sql(" WHERE ")
        .sql(dao::bracketName(streetColumn))
        .sql(" = ")
        .value(street)
        .sql(" AND ")
        .sql(dao::bracketName(houseColumn))
        .sql(" = ")
        .value(house);
    try {
        dbaccess::CDbFile cursor(*db);
        // When several records carry the same address, the first one decides.
        if (!cursor.OpenRecordset(sql, true, false) || cursor.GetRecordCount() < 1 || !cursor.MoveTo(1))
            return false;
        cursor.SetGeometryColumn(geometry);
        // ID is the first column of the statement, so it is field 1. It is stored before the shape
        // is read, so id may have changed even when the function returns false; callers must go by
        // the result.
        id = cursor.GetFieldLong(1);
        return cursor.GetShape(shape, dbaccess::SchemeRotation{});
    } catch (const dao::DaoException&) {
        return false;
    }
}

} // namespace

// Both sides of the extent enter the minimum and the maximum, so it does not matter which of them
// is larger. Left 10 and right 4 widen the box to at least 4..10, and top and bottom work the same
// way.
void MarkedBox::widen(const dbaccess::MapBounds& extent) {
    minX = std::min({minX, extent.left, extent.right});
    minY = std::min({minY, extent.top, extent.bottom});
    maxX = std::max({maxX, extent.left, extent.right});
    maxY = std::max({maxY, extent.top, extent.bottom});
}

// The first match in the classifier's order wins. The classifier keeps the ownership of the layer;
// null means no classifier or no such layer.
gismap::CMapLayer* findBuildingLayer(const gismap::CDigitalMap& map) {
    if (!map.classifier())
        return nullptr;
    for (const auto& layer : map.classifier()->layers()) {
        const std::string shown = layer->GetDisplayName();
        if (shown.starts_with("REAL_BUILD") || shown == "Здания")
            return layer.get();
    }
    return nullptr;
}

// The page -------------------------------------------------------------------

CAddressPage::CAddressPage(QWidget* parent)
    : QWidget(parent), areas_(new QListWidget(this)), filter_(new QLineEdit(this)),
      streets_(new QListWidget(this)), houses_(new QListWidget(this)) {
    setObjectName(QStringLiteral("AddressPage"));
    areas_->setObjectName(QStringLiteral("addressAreas"));
    filter_->setObjectName(QStringLiteral("addressFilter"));
    filter_->setPlaceholderText(QStringLiteral("Часть названия улицы"));
    streets_->setObjectName(QStringLiteral("addressStreets"));
    houses_->setObjectName(QStringLiteral("addressHouses"));
    // This signal also comes when a selection is removed, so the handlers can meet an empty
    // selectedText.
    connect(areas_, &QListWidget::itemSelectionChanged, this, &CAddressPage::areaChosen);
    connect(streets_, &QListWidget::itemSelectionChanged, this, &CAddressPage::streetChosen);
    connect(houses_, &QListWidget::itemSelectionChanged, this, &CAddressPage::houseChosen);
    connect(filter_, &QLineEdit::textChanged, this, &CAddressPage::filterChanged);
    refill();
}

// The lists come from the previous map's layer, so they are read anew. The page keeps the bare
// pointer, so the map must stay alive while it is set here; null is allowed and leaves the lists
// empty.
void CAddressPage::SetMap(gismap::CDigitalMap* map) {
    map_ = map;
    refill();
}

// Looked up by name at every call instead of being kept, so the page holds no layer pointer that a
// change of map could leave dangling.
gismap::CMapLayer* CAddressPage::layer() const {
    return map_ && map_->classifier() ? map_->classifier()->FindLayer(layerName_) : nullptr;
}

dao::Database* CAddressPage::layerDatabase() const {
    return databaseOf(layer());
}

// ready_ turns true only after the lists are filled from a layer with a database. Until then the
// four change handlers return at once. The blockers keep the clearing and filling below from
// starting a handler halfway.
void CAddressPage::refill() {
    ready_ = false;
    const QSignalBlocker a(areas_), s(streets_), h(houses_);
    areas_->clear();
    streets_->clear();
    houses_->clear();
    gismap::CMapLayer* found = layer();
    if (!found || !databaseOf(found))
        return;
    fill(streets_, textsOf(databaseOf(found), selectDistinct(streetColumn_, found->name)));
    areas_->addItem(QString::fromUtf8(kWholeCity));
    dao::SqlText areas = selectDistinct(massifColumn_, found->name);
    // Leaves out areas whose buildings have no street, since choosing one would give an empty
    // street list. SQL drops NULL streets here as well, because a comparison with NULL is not
    // true.
    areas.sql(" WHERE ").sql(dao::bracketName(streetColumn_)).sql(" <> ''");
    fill(areas_, textsOf(databaseOf(found), areas));
    ready_ = true;
}

void CAddressPage::FillStreets(const std::string& area, const std::string& filter) {
    // Without the blocker, emptying a list with a selected street could run streetChosen in the
    // middle of the refill.
    const QSignalBlocker quiet(streets_);
    streets_->clear();
    gismap::CMapLayer* found = layer();
    if (!found)
        return;
    dao::SqlText sql = selectDistinct(streetColumn_, found->name);
    const bool wholeCity = area.empty() || area == kWholeCity;
    if (!wholeCity)
        sql.sql(" WHERE ").sql(dao::bracketName(massifColumn_)).sql(" = ").value(area);
    // The first condition needs WHERE and a second one AND. An area with a filter gives "WHERE
    // [area] = … AND [street] LIKE …", the whole city with a filter gives "WHERE [street] LIKE …",
    // and neither gives no condition at all.
    if (!filter.empty())
        sql.sql(wholeCity ? " WHERE " : " AND ")
            .sql(dao::bracketName(streetColumn_))
            .sql(" LIKE ")
            .value(gismap::containsPattern(filter));
    fill(streets_, textsOf(databaseOf(found), sql));
}

bool CAddressPage::markObject(gismap::CMapLayer& layer, std::int32_t id, MarkedBox* box) {
    return markIndexed(layer, id, box);
}

void CAddressPage::clearMarks(gismap::CMapLayer& layer) {
    for (gismap::MapObject& object : layer.objects)
        object.selected = 0;
}

void CAddressPage::areaChosen() {
    gismap::CMapLayer* found = layer();
    if (!ready_ || !found)
        return;
    const std::string area = selectedText(areas_);
    FillStreets(area, {});
    {
        const QSignalBlocker quiet(houses_);
        houses_->clear();
    }
    // For the whole city the work ends with the street list; the marks and the view stay as they
    // are.
    if (area.empty() || area == kWholeCity)
        return;
    MarkedBox box;
    clearMarks(*found);
    for (const auto& row :
         rowsOf(databaseOf(found), housesAndIds(houseColumn_, found->name, massifColumn_, area), 2))
        markObject(*found, static_cast<std::int32_t>(std::atol(row[1].c_str())), &box);
    AddressView* view = views_ ? views_() : nullptr;
    if (view && !box.empty()) {
        view->repaintMarks();
        // Shows the rectangle around the marked buildings, then makes sure of its centre: a box of
        // 100..300 by 50..150 gives the point 200, 100.
        view->showWorldRect(box.minX, box.minY, box.maxX, box.maxY);
        view->ensurePointVisible((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2);
    }
}

void CAddressPage::streetChosen() {
    gismap::CMapLayer* found = layer();
    if (!ready_ || !found)
        return;
    {
        const QSignalBlocker quiet(houses_);
        houses_->clear();
    }
    const std::string street = selectedText(streets_);
    if (street.empty())
        return;
    map_->SelectLayer(found->name);
    clearMarks(*found);
    dao::SqlText houses = selectDistinct(houseColumn_, found->name);
    houses.sql(" WHERE ").sql(dao::bracketName(streetColumn_)).sql(" = ").value(street);
    {
        const QSignalBlocker quiet(houses_);
        fill(houses_, textsOf(databaseOf(found), houses));
    }
    MarkedBox box;
    bool marked = false;
    // markObject stands to the left of || on purpose: it must run for every row with a house. With
    // marked first, the short circuit would stop the marking after the first success.
    for (const auto& row :
         rowsOf(databaseOf(found), housesAndIds(houseColumn_, found->name, streetColumn_, street), 2))
        if (!row[0].empty())
            marked = markObject(*found, static_cast<std::int32_t>(std::atol(row[1].c_str())), &box) || marked;
    AddressView* view = views_ ? views_() : nullptr;
    if (view) {
        if (marked)
            view->repaintMarks();
        if (!box.empty()) {
            view->showWorldRect(box.minX, box.minY, box.maxX, box.maxY);
            view->ensurePointVisible((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2);
            // The view already shows the marked buildings, so the fallback below is not needed.
            return;
        }
    }
    // No building of the street is in the index: the first house's label point.
    if (houses_->count() == 0)
        return;
    // Here buildingShape serves for the shape alone; id just receives its output, and nothing is
    // marked.
    std::int32_t id = -1;
    dbaccess::MapShape shape;
    if (buildingShape(*found, streetColumn_, street, houseColumn_, houses_->item(0)->text().toStdString(), id,
                      shape) &&
        view) {
        const dbaccess::MapPoint label = shape.GetLabelPoint();
        view->ensurePointVisible(label.x, label.y);
    }
}

void CAddressPage::houseChosen() {
    gismap::CMapLayer* found = layer();
    if (!ready_ || !found)
        return;
    clearMarks(*found);
    AddressView* view = views_ ? views_() : nullptr;
    std::int32_t id = -1;
    dbaccess::MapShape shape;
    const std::string house = selectedText(houses_);
    // The old marks are already cleared, so the view is repainted even though no building was
    // found; otherwise they would stay on the screen.
    if (!buildingShape(*found, streetColumn_, selectedText(streets_), houseColumn_, house, id, shape)) {
        if (view)
            view->repaintMarks();
        return;
    }
    // No box is needed, because the rectangle comes from the shape read from the database. The
    // view therefore moves to the house even when its ID is not in the layer's index and nothing
    // gets marked.
    markObject(*found, id, nullptr);
    if (!view)
        return;
    view->repaintMarks();
    const dbaccess::MapBounds bounds = shape.GetBounds();
    const dbaccess::MapPoint label = shape.GetLabelPoint();
    view->showWorldRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    view->ensurePointVisible(label.x, label.y);
}

// Runs at every change of the text and keeps the chosen area, so the filter narrows the streets of
// that area; without a selected area it searches the whole city.
void CAddressPage::filterChanged() {
    if (!ready_)
        return;
    const std::string area = selectedText(areas_);
    FillStreets(area.empty() ? std::string(kWholeCity) : area, filter_->text().toStdString());
}

void CAddressPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLists();
}

void CAddressPage::layoutLists() {
    const QRect client = rect();
    // QRect::right and bottom name the last pixel inside, so 1 is added to get the outer edge. A
    // client of 300 by 600 gives r = 300, b = 600 and b3 = 200: areas take y 0..172, the filter
    // 172..200, and below them streets take x 0..200 and houses 200..300.
    const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
    const int b3 = b / 3;
    const auto place = [](QWidget* widget, int x1, int y1, int x2, int y2) {
        // Leaves 3 pixels free on every side. This QRect constructor includes its second corner,
        // hence 4 and not 3: the span 0..200 becomes pixels 3 to 196, with 197 to 199 left empty.
        widget->setGeometry(QRect(QPoint(x1 + 3, y1 + 3), QPoint(x2 - 4, y2 - 4)));
    };
    place(areas_, l, t, r, b3 - 28);
    place(filter_, l, b3 - 28, r, b3);
    place(streets_, l, b3, 2 * r / 3, b);
    place(houses_, 2 * r / 3, b3, r, b);
}

// The dialog over a geobase layer ---------------------------------------------

CAddressFindDlg::CAddressFindDlg(QWidget* parent, gismap::CDigitalMap& map, std::string layerName,
                                 AddressView* view)
    : QDialog(parent), map_(map), layerName_(std::move(layerName)), view_(view), areas_(new QComboBox),
      streets_(new QComboBox), houses_(new QComboBox) {
    // The dialog keeps a reference to the map and the bare view pointer, so both must outlive it;
    // the view may be null.
    setObjectName(QStringLiteral("CAddressFindDlg"));
    addressForm(*this, {{QStringLiteral("Район:"), areas_},
                        {QStringLiteral("Улица:"), streets_},
                        {QStringLiteral("Дом:"), houses_}});
    gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(layerName_) : nullptr;
    if (dao::Database* db = databaseOf(layer)) {
        fill(streets_, textsOf(db, selectDistinct("NAME_STREE", layer->name)));
        // The empty entry lets the user take the area restriction back; areaChosen adds no
        // condition for it.
        areas_->addItem(QString());
        fill(areas_, textsOf(db, selectDistinct("NAME_MASSI", layer->name)));
    }
    // A combo box makes the first entry it receives the current one. Both boxes are reset to no
    // choice, and the signals are connected afterwards, so filling them does not start a search.
    streets_->setCurrentIndex(-1);
    areas_->setCurrentIndex(-1);
    connect(areas_, &QComboBox::currentIndexChanged, this, &CAddressFindDlg::areaChosen);
    connect(streets_, &QComboBox::currentIndexChanged, this, &CAddressFindDlg::streetChosen);
}

void CAddressFindDlg::areaChosen() {
    gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(layerName_) : nullptr;
    // Refilling changes the current street several times; unblocked, each change would run
    // streetChosen with its query and marking.
    const QSignalBlocker quiet(streets_);
    streets_->clear();
    if (!databaseOf(layer))
        return;
    dao::SqlText sql = selectDistinct("NAME_STREE", layer->name);
    const std::string area = areas_->currentText().toStdString();
    if (!area.empty())
        sql.sql(" WHERE ").sql(dao::bracketName("NAME_MASSI")).sql(" = ").value(area);
    fill(streets_, textsOf(databaseOf(layer), sql));
    streets_->setCurrentIndex(-1);
}

void CAddressFindDlg::streetChosen() {
    gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(layerName_) : nullptr;
    // No blocker is needed, since the constructor connects nothing to the house box.
    houses_->clear();
    if (!databaseOf(layer))
        return;
    clearMarks();
    const dao::SqlText sql =
        housesAndIds("NUMBER_1", layer->name, "NAME_STREE", streets_->currentText().toStdString(), true);
    bool marked = false;
    std::vector<std::string> houses;
    // House 5 with IDs 17 and 18 arrives as two rows: both objects are marked, but the box gets a
    // single "5". A row with an empty house marks nothing.
    for (const auto& row : rowsOf(databaseOf(layer), sql, 2)) {
        if (houses.empty() || std::find(houses.begin(), houses.end(), row[0]) == houses.end())
            houses.push_back(row[0]);
        if (!row[0].empty())
            marked =
                markIndexed(*layer, static_cast<std::int32_t>(std::atol(row[1].c_str())), nullptr) || marked;
    }
    fill(houses_, houses);
    if (marked && view_)
        view_->repaintMarks();
}

// Changes only the flags; the callers repaint the view where needed.
void CAddressFindDlg::clearMarks() {
    if (gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(layerName_) : nullptr)
        for (gismap::MapObject& object : layer->objects)
            object.selected = 0;
}

void CAddressFindDlg::reject() {
    clearMarks();
    if (view_)
        view_->repaintMarks();
    QDialog::reject();
}

void CAddressFindDlg::accept() {
    clearMarks();
    // Reset first, because the dialog closes as accepted even when the address is not found. The
    // caller must test foundId before using foundPoint, which is set only together with it.
    foundId = -1;
    gismap::CMapLayer* layer = map_.classifier() ? map_.classifier()->FindLayer(layerName_) : nullptr;
    dbaccess::MapShape shape;
    std::int32_t id = -1;
    if (layer && buildingShape(*layer, "NAME_STREE", streets_->currentText().toStdString(), "NUMBER_1",
                               houses_->currentText().toStdString(), id, shape)) {
        foundId = id;
        foundPoint = shape.GetLabelPoint();
    }
    if (view_)
        view_->repaintMarks();
    QDialog::accept();
}

// The dialog over the scheme's buildings ----------------------------------------

CAddressDlg::CAddressDlg(QWidget* parent, dao::Database& scheme)
    : QDialog(parent), scheme_(scheme), streets_(new QComboBox), houses_(new QComboBox) {
    setObjectName(QStringLiteral("CAddressDlg"));
    // The boxes take free text, and accept reads what stands in them, so an address that was typed
    // and not picked from the lists is looked up too.
    streets_->setEditable(true);
    houses_->setEditable(true);
    addressForm(*this, {{QStringLiteral("Улица:"), streets_}, {QStringLiteral("Дом:"), houses_}});
    fill(streets_, textsOf(&scheme_, selectDistinct("street", "Здание")));
    streets_->setCurrentIndex(-1);
    connect(streets_, &QComboBox::currentIndexChanged, this, &CAddressDlg::streetChosen);
}

void CAddressDlg::streetChosen() {
    houses_->clear();
    dao::SqlText sql = selectDistinct("house_numer", "Здание");
    sql.sql(" WHERE [street] = ").value(streets_->currentText().toStdString());
    fill(houses_, textsOf(&scheme_, sql));
}

void CAddressDlg::accept() {
    // As in the layer dialog, acceptance does not mean a building was found: -1 stays when no row
    // matches. With several numbers at one address the first row counts.
    buildingNumber = -1;
    dao::SqlText sql = selectDistinct("nomer_building", "Здание");
    sql.sql(" WHERE [street] = ")
        .value(streets_->currentText().toStdString())
        .sql(" AND [house_numer] = ")
        .value(houses_->currentText().toStdString());
    const auto rows = rowsOf(&scheme_, sql, 1);
    if (!rows.empty())
        buildingNumber = static_cast<std::int32_t>(std::atol(rows[0][0].c_str()));
    QDialog::accept();
}

} // namespace pelta::app
