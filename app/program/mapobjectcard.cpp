#include "app/program/mapobjectcard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QVBoxLayout>

#include "app/program/recordeditor.h"
#include "dbaccess/dbfile.h"
#include "gis/map/digitalmap.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/variant.h"
#include "platform/prompt/prompter.h"
#include "results/recordfields.h"
#include "results/records/formdialog.h"
#include "results/records/shaperecorddlg.h"

namespace pelta::app {

namespace {

void warn(const std::string& text) {
    prompt::prompter().messageBox(text, "", prompt::Buttons::Ok, prompt::Icon::Warning, prompt::Answer::Ok);
}

// The record-entry form of row `row` of a database layer's table, saved on OK.
void showDatabaseObjectCard(QWidget* parent, const gismap::CMapLayer& layer, int row) {
    dbaccess::CDbFile cursor;
    if (!cursor.OpenDatabase(layer.GetSourceName(), "") || !cursor.OpenRecordset(layer.name, false, false) ||
        !cursor.MoveTo(row)) {
        warn("Запись " + std::to_string(row) + " слоя " + layer.GetDisplayName() + " не читается");
        return;
    }
    QDialog card(parent);
    card.setObjectName(QStringLiteral("MapObjectCard"));
    card.setWindowTitle(QString::fromStdString(layer.GetDisplayName()));
    auto* layout = new QVBoxLayout(&card);
    auto* form = new results::CFormDialog(&card);
    layout->addWidget(form);
    const int bool_ = static_cast<int>(dao::DataType::Boolean);
    const int date = static_cast<int>(dao::DataType::Date);
    for (int column = 1; column <= cursor.GetFieldCount(); ++column) {
        const std::string name = cursor.GetFieldName(column);
        if (results::isHiddenRecordField(name))
            continue;
        const int type = cursor.GetFieldType(column);
        if (!form->AddField(results::FormCaption, name))
            break;
        results::FormField* editor =
            form->AddField(type == bool_ ? results::FormCheckBox : results::FormEdit, name);
        if (!editor)
            break;
        editor->tableName = layer.name;
        editor->daoType = type;
        editor->size = cursor.GetFieldWidth(column);
        const std::string value = cursor.GetFieldString(column);
        editor->value = type == bool_ ? (value == "0" || value.empty() ? "FALSE" : "TRUE") : value;
        editor->editable = column != cursor.GetKeyColumnNumber() && column != 1;
        if (type == date)
            if (results::FormField* button = form->AddField(results::FormButton, ""))
                button->linked = editor;
        form->ClearLastFieldFlag();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &card);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &card, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &card, [&] {
        std::vector<results::FieldEdit> edits;
        const auto changes = form->changes().find(0);
        if (changes != form->changes().end())
            for (const auto& [name, text] : changes->second) {
                const int column = cursor.FindField(name);
                const bool flag = cursor.GetFieldType(column) == bool_;
                edits.push_back({column, flag ? std::string(text == "TRUE" ? "1" : "0") : text});
            }
        if (edits.empty()) {
            card.accept();
            return;
        }
        try {
            cursor.Edit();
        } catch (const dao::DaoException& error) {
            warn(error.what());
            return;
        }
        const results::FieldWrite written = results::writeChangedFields(cursor, edits);
        if (!written.error.empty()) {
            warn(written.error);
            return;
        }
        if (dbaccess::writeRecord(cursor))
            card.accept();
    });
    card.resize(520, 480);
    form->resize(500, 420);
    form->OnInitialUpdate();
    card.exec();
}

} // namespace

void showMapObjectCard(QWidget* parent, gismap::CDigitalMap& map) {
    gismap::CMapClassifier* classifier = map.classifier();
    if (!classifier || classifier->layers().empty()) {
        warn("В цифровой карте нет слоёв");
        return;
    }
    QStringList names;
    int current = 0;
    for (const auto& layer : classifier->layers()) {
        if (layer.get() == map.currentLayer())
            current = static_cast<int>(names.size());
        names << QString::fromStdString(layer->GetDisplayName());
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parent, QStringLiteral("Свойства объекта"),
                              QStringLiteral("Слой цифровой карты:"), names, current, false, &ok);
    if (!ok)
        return;
    const gismap::CMapLayer& layer = *classifier->layers()[static_cast<std::size_t>(names.indexOf(chosen))];
    const int count = static_cast<int>(layer.objects.size());
    if (count == 0) {
        warn("В слое " + layer.GetDisplayName() + " нет объектов");
        return;
    }
    const int number =
        QInputDialog::getInt(parent, QStringLiteral("Свойства объекта"),
                             QStringLiteral("Номер объекта (1–%1):").arg(count), 1, 1, count, 1, &ok);
    if (!ok || !map.SelectLayer(layer.name))
        return;
    if (layer.isShapefile) {
        results::CShapeRecordDlg card(parent, -1, map, QString::fromStdString(layer.GetDisplayName()),
                                      number - 1);
        card.exec();
        return;
    }
    showDatabaseObjectCard(parent, layer, number);
}

} // namespace pelta::app
