/*
 * Replaces the scheme's TAG table with archive readings of the measured tags, inside a transaction
 * that the two public imports open in their own way, on a bare database or through the model. Both
 * pass their work to guardedImport, which turns a database error into a result text and a single
 * message. The shared writer collects the tags, remakes the table, works out the local hours and
 * then reads hour by hour, tag by tag. It fills the counts and the protocol as it goes; they are
 * thrown away if the database fails.
 */
#include "model/measuredimport.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <set>
#include <stdexcept>

#include "data/tabledefinition.h"
#include "model/schemewrite.h"
#include "platform/archive/archivesource.h"
#include "platform/dao/daoexception.h"
#include "platform/dao/database.h"
#include "platform/dao/oledate.h"
#include "platform/dao/recordset.h"
#include "platform/dao/rowinserter.h"
#include "platform/prompt/prompter.h"
#include "platform/text/localtime.h"
#include "platform/text/numtext.h"

namespace pelta::model {

namespace {

// The number a value text reads as with "%lg"; none for an empty text or one
// that does not begin with a number.
std::optional<double> numberOf(const std::string& value) {
    // Text after the number is ignored, so "12.5 x" reads as 12.5. A result that is infinite or
    // NaN counts as no number.
    std::size_t consumed = 0;
    const double number = text::parseDouble(value, &consumed);
    if (consumed == 0 || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// One hour to import: its moment and its local date and time.
struct ImportHour {
    // The moment is what the archive is asked for; the local parts fill the date and hour columns.
    std::int64_t moment = 0;
    text::LocalParts local;
};

// The hours of the import: the moment alone, or the local hours 20:00 to
// 19:00 of the next day. A local hour the clocks skip is left out, one they
// repeat is taken once; each with a protocol line.
std::vector<ImportHour> importHours(const MeasuredImportOptions& options,
                                    std::vector<std::string>& protocol) {
    std::vector<ImportHour> hours;
    // A moment without a local time gives no hours; the import then leaves TAG empty.
    const std::optional<text::LocalParts> date = text::localParts(options.moment);
    if (!date)
        return hours;
    // The moment is taken as it is, minutes and seconds included.
    if (options.single) {
        hours.push_back({options.moment, *date});
        return hours;
    }
    for (int i = 0; i < 24; ++i) {
        // i = 0 to 3 gives 20 to 23 of the date, i = 4 gives (24 / 24, 24 % 24), which is 0:00 of
        // the next day. The day may run past the month's end (31 + 1 = 32) and is left to
        // localMoment.
        text::LocalParts wanted{date->year, date->month, date->day + (20 + i) / 24, (20 + i) % 24, 0, 0};
        const std::optional<std::int64_t> moment = text::localMoment(wanted);
        if (!moment)
            continue;
        const std::optional<text::LocalParts> local = text::localParts(*moment);
        if (!local)
            continue;
        // Converting the moment back shows a skipped hour: it returns as a different hour from the
        // one asked for.
        if (local->hour != wanted.hour) {
            protocol.push_back("Час " + std::to_string(wanted.hour) +
                               ":00 пропущен: в этот день его нет (перевод часов)");
            continue;
        }
        // If the moment an hour earlier or later has the same local hour, the clocks repeat it.
        // Both sides are tried, since the moment found may be either of the two.
        const std::optional<text::LocalParts> before = text::localParts(*moment - 3600);
        const std::optional<text::LocalParts> after = text::localParts(*moment + 3600);
        if ((before && before->hour == local->hour) || (after && after->hour == local->hour))
            protocol.push_back("Час " + text::formatMeasureTime(*local) +
                               " повторяется (перевод часов): записан один раз");
        hours.push_back({*moment, *local});
    }
    return hours;
}

// "TAG" made afresh as the template has it (its columns, sizes and the index
// on the date the engine looks the rows up by), so the scheme keeps the
// template's structure.
void makeTagTable(dao::Database& scheme) {
    // Looked up before the old table is dropped. The logic_error is not a database error, so
    // guardedImport lets it through to the caller.
    const data::TableInfo* model = data::findTable("Основная.mdb", kTagTable);
    if (!model)
        throw std::logic_error("the schema model has no table TAG");
    if (scheme.tableExists(kTagTable))
        scheme.deleteTable(kTagTable);
    scheme.createTable(data::tableDefinition(*model));
}

// The import inside a transaction the caller holds.
void writeTagTable(dao::Database& scheme, archive::ArchiveSource& archive, prompt::Prompter& prompter,
                   const MeasuredImportOptions& options, MeasuredImportResult& result) {
    // Read into memory first, so this recordset is closed by the time TAG is dropped and made
    // again.
    const std::vector<MeasuredTag> tags = readMeasuredTags(scheme);
    makeTagTable(scheme);
    const std::vector<ImportHour> hours = importHours(options, result.protocol);
    // The order of these columns fixes the indexes 0 to 3 used below.
    dao::RowInserter insert(scheme, kTagTable, {"tag", "date", "hour", "value"});
    const auto now = options.now ? options.now : [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    // Zero without tags or hours, but then the loop that divides by it does not run.
    const std::size_t total = tags.size() * hours.size();
    std::size_t k = 0;
    std::set<std::string> notNumbers;
    for (std::size_t h = 0; h < hours.size(); ++h) {
        const ImportHour& hour = hours[h];
        // An hour is read only once it has begun; the first always.
        if (h > 0 && now() < hour.moment)
            break;
        ++result.hours;
        const double date = dao::oleDateFromParts({hour.local.year, hour.local.month, hour.local.day,
                                                   hour.local.hour, hour.local.minute, hour.local.second});
        for (const MeasuredTag& tag : tags) {
            // Told before the read, so it starts at 0 and stays under 100: with 2 tags and 24
            // hours the last value is 47 * 100 / 48 = 97. Unreadable tags count too.
            if (options.progress)
                options.progress(static_cast<int>(k * 100 / total));
            ++k;
            const std::string value = archive.ReadTagValues(hour.moment, tag.tag);
            // Cleared before the question, so that the next read is not taken for a failed one.
            if (archive.errorFlag()) {
                archive.clearErrorFlag();
                const prompt::Answer answer =
                    prompter.messageBox("Не читается тег " + tag.tag + ", читать дальше?", "",
                                        prompt::Buttons::YesNo, prompt::Icon::Question, prompt::Answer::No);
                // Stopping is not an error: the caller goes on to commit, and the result can be
                // both stopped and written.
                if (answer != prompt::Answer::Yes) {
                    result.stopped = true;
                    return;
                }
                // No row is made for this tag and hour.
                continue;
            }
            insert.setText(0, tag.tag);
            insert.setDate(1, date);
            insert.setInteger(2, hour.local.hour);
            // The row is inserted without a number too. An empty text passes silently, while other
            // text is noted once per tag: "n/a" at 20:00 and again at 21:00 makes one line.
            if (const std::optional<double> number = numberOf(value))
                insert.setDouble(3, *number);
            else if (!value.empty() && notNumbers.insert(tag.tag).second)
                result.protocol.push_back("Значение тега " + tag.tag + " не число (\"" + value +
                                          "\"): записано пустое");
            insert.insert();
            ++result.rows;
        }
    }
    // Hands over what the inserter may still hold before the caller commits.
    insert.flush();
}

} // namespace

// Only Latin letters are folded, so "T1_TAG" matches. The bare name "_tag" counts as well.
bool isTagColumn(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return tail == "_tag";
}

std::vector<MeasuredTag> readMeasuredTags(dao::Database& scheme) {
    std::vector<MeasuredTag> tags;
    // Without the table the import still goes on and makes an empty TAG.
    if (!scheme.tableExists(kMeasuredObjectsTable))
        return tags;
    dao::Recordset rs(scheme);
    rs.open(std::string("SELECT * FROM [") + kMeasuredObjectsTable + "]", dao::RecordsetType::Snapshot);
    // The tag columns are picked once by name, so the pass over the rows touches only these.
    std::vector<int> columns;
    for (int c = 0; c < rs.fieldCount(); ++c)
        if (isTagColumn(rs.field(c).name))
            columns.push_back(c);
    for (; !rs.isEOF(); rs.moveNext())
        for (int c : columns) {
            const dao::Variant& v = rs.value(c);
            if (v.isNullish())
                continue;
            std::string tag = v.toText();
            if (!tag.empty())
                tags.push_back({std::move(tag), rs.field(c).name});
        }
    return tags;
}

namespace {

// Runs `body` (the import in its transaction); a database error undoes it
// and, like a write that cannot begin, is shown once.
MeasuredImportResult guardedImport(prompt::Prompter& prompter,
                                   const std::function<void(MeasuredImportResult&)>& body) {
    // The transaction lives inside `body`, so it is already destroyed when the handler runs and
    // the message appears after the undo.
    MeasuredImportResult result;
    try {
        body(result);
    } catch (const dao::DaoException& e) {
        // Replaced as a whole: counts and protocol lines of rows that were undone must not reach
        // the caller.
        result = MeasuredImportResult{};
        result.error = "Таблица TAG не записана: " + e.description();
    }
    // Also shows an error that `body` set without throwing, as when a model write cannot begin.
    if (!result.error.empty())
        prompter.messageBox(result.error, "", prompt::Buttons::Ok, prompt::Icon::Error, prompt::Answer::Ok);
    return result;
}

} // namespace

MeasuredImportResult importMeasuredValues(dao::Database& scheme, archive::ArchiveSource& archive,
                                          prompt::Prompter& prompter, const MeasuredImportOptions& options) {
    return guardedImport(prompter, [&](MeasuredImportResult& result) {
        dao::DatabaseTransaction transaction(scheme);
        writeTagTable(scheme, archive, prompter, options, result);
        transaction.commit();
        // Set after the commit, so a commit that throws does not report success.
        result.written = true;
    });
}

MeasuredImportResult importMeasuredValues(CSchemeModel& model, archive::ArchiveSource& archive,
                                          prompt::Prompter& prompter, const MeasuredImportOptions& options) {
    return guardedImport(prompter, [&](MeasuredImportResult& result) {
        SchemeWrite write(model);
        // A write that did not begin gives its own text and returns before TAG is touched.
        if (!write) {
            result.error = write.error();
            return;
        }
        // The write's database is used, so the rows belong to the transaction committed below.
        writeTagTable(write.database(), archive, prompter, options, result);
        write.commit();
        result.written = true;
    });
}

} // namespace pelta::model
