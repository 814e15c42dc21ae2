// The texts of the common failures a user meets: Russian, with the file,
// table or field concerned, and the Jet number callers branch on.
#include <fstream>
#include <functional>
#include <vector>

#include "platform/dao/tests/testdb.h"

using namespace pelta::dao;
using namespace pelta::dao::test;

// Runs a table of failing actions against one small database and checks each thrown DaoException
// for its number, a Russian phrase and the names concerned. The cases share db and its single row,
// so an action that succeeded would change what later ones meet.
TEST(DaoMessages, CommonFailuresAreRussianWithTheirDetails) {
    TempDir dir;
    const std::string path = dir.file("сеть.mdb");
    Database::createDatabase(path);
    {
        // Scoped so that this setup connection is gone before the file is opened again below.
        Database db;
        db.open(path);
        TableDef t("Узел");
        // Later cases lean on this definition: '123456' has six characters against a size of 5,
        // and an INSERT naming only uzel leaves the required kod null.
        t.addField(FieldDef::text("kod", 5)).required = true;
        t.addField(FieldDef::text("uzel", 25));
        t.addIndex(IndexDef::primaryKey("kod"));
        db.createTable(t);
        db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'первый')");
    }
    const std::string text = dir.file("текст.mdb");
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before a case opens it.
    std::ofstream(text) << "this is not a database, just some text of a sufficient length";
    // Only a path is made here; no file is created under it.
    const std::string missing = dir.file("нет.mdb");

    Database db;
    db.open(path);
    Database readOnly;
    readOnly.open(path, OpenOptions{false, true, ""});

    struct Case {
        const char* what;
        // The lambdas capture by reference and run later in the loop, so the databases and paths
        // must outlive cases.
        std::function<void()> action;
        int number;
        const char* phrase;
        std::vector<std::string> details;
    };
    const std::vector<Case> cases = {
        {"file missing", [&] { Database().open(missing); }, 3024, "Не найден файл", {missing}},
        {"file not a database",
         [&] { Database().open(text); },
         3343,
         "Нераспознанный формат базы данных",
         {text}},
        {"table missing",
         [&] { db.execute("DELETE FROM [Участок]"); },
         3078,
         "Не найдена таблица",
         {"Участок"}},
        {"field missing",
         [&] { db.execute("UPDATE [Узел] SET [geodz] = 1"); },
         3061,
         "неизвестное имя",
         {"geodz"}},
        {"field missing in a recordset",
         [&] {
             // Opening succeeds; the failure comes from looking up the field by name, hence 3265
             // where the unknown name in SQL gives 3061.
             Recordset rs(db);
             rs.open("Узел");
             rs.value("geodz");
         },
         3265,
         "не найден",
         {"geodz", "Узел"}},
        {"locked by another user",
         [&] {
             // Asks for exclusive use while db and readOnly still have the file open, which is why
             // it is refused.
             Database().open(path, OpenOptions{true, false, ""});
         },
         3051,
         "файл уже используется",
         {path}},
        {"read-only", [&] { readOnly.execute("DELETE FROM [Узел]"); }, 3027, "только для чтения", {path}},
        {"duplicate key",
         [&] { db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('1', 'второй')"); },
         3022,
         "повторяющиеся значения",
         {"kod"}},
        {"required field null",
         [&] { db.execute("INSERT INTO [Узел] (uzel) VALUES ('без кода')"); },
         3314,
         "не может содержать пустое значение",
         {"kod"}},
        {"value too long",
         [&] { db.execute("INSERT INTO [Узел] (kod, uzel) VALUES ('123456', 'x')"); },
         3163,
         "слишком мало для вводимых данных",
         {"kod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.action();
            // Records a failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const DaoException& e) {
            EXPECT_EQ(e.errorCode(), c.number) << e.description();
            EXPECT_NE(e.description().find(c.phrase), std::string::npos) << e.description();
            for (const std::string& d : c.details)
                EXPECT_NE(e.description().find(d), std::string::npos) << d << ": " << e.description();
            // Nothing of the English engine texts is left around the details.
            for (const char* english : {"Could not", "not found", "Cannot", "is too small", "Null value",
                                        "duplicate", "Unrecognized", "already in use", "Too few"})
                EXPECT_EQ(e.description().find(english), std::string::npos) << e.description();
        }
    }
    // The failures left the stored row as it was.
    Recordset rs(db);
    // A count of 1 rules out a deleted or added row, and MIN over that one row is its own uzel.
    rs.open("SELECT COUNT(*) AS n, MIN(uzel) AS u FROM [Узел]");
    EXPECT_EQ(rs.value(0).toLong(), 1);
    EXPECT_EQ(rs.value(1).toText(), "первый");
}
