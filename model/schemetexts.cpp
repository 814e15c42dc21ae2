// The free text labels of the scheme (table "Текст"): added at a point in the
// font of the profile section "Font Pelta 2", deleted by row.

#include "dbaccess/dbfile.h"
#include "dbaccess/fontprofile.h"
#include "model/schememodel.h"

namespace pelta::model {

namespace {

constexpr std::string_view kTextTable = "Текст";
// Column numbers of "Текст" (from 1): the text, the font face, the font height.
constexpr int kTextColumn = 5;
constexpr int kFaceColumn = 6;
constexpr int kHeightColumn = 7;

} // namespace

bool CSchemeModel::AddText(const dbaccess::MapPoint& position, const std::string& text) {
    dbaccess::ColourRef colour = 0;
    const dbaccess::FontDescription font = dbaccess::arialOverriddenBy("Font Pelta 2", colour);
    std::int32_t nomer = -1;
    if (!RunWrite("Текст не добавлен", std::nullopt, [&](SchemeWrite& write) {
            dbaccess::CDbFile child(schemeDb);
            if (!child.OpenRecordset(kTextTable, false, false))
                throw WriteRefused("таблица \"Текст\" не открывается");
            child.AddNew();
            StampOwner(child);
            child.SetFieldText(kTextColumn, text);
            child.SetFieldText(kFaceColumn, font.faceName);
            child.SetFieldLong(kHeightColumn, font.height);
            child.SetPoint(position.x, position.y, rotation);
            write.countRowWrite();
            child.Update();
            nomer = static_cast<std::int32_t>(write.database().lastInsertRowId());
        }))
        return false;
    SchemeText entry;
    entry.nomer = nomer;
    entry.faceName = font.faceName;
    entry.height = font.height;
    entry.charSet = font.charSet;
    entry.x = position.x;
    entry.y = position.y;
    entry.text = text;
    texts.insert(std::move(entry)); // a text already at the position stays
    return true;
}

bool CSchemeModel::DeleteText(const SchemeText& entry) {
    const SchemeText at = entry; // the entry may be one of `texts`
    if (!RunWrite("Текст не удален", std::nullopt, [&](SchemeWrite& write) {
            dao::SqlText statement("DELETE FROM ");
            statement.table(kTextTable).sql(" WHERE ").field("nomer").sql(" = ").value(at.nomer);
            write.execute(statement);
        }))
        return false;
    texts.erase(at);
    return true;
}

} // namespace pelta::model
