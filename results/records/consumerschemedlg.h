#pragma once
// The record dialog: the fields of one record of a scheme table as rows of
// the editable grid (number, caption, value, unit). OK stores the changed
// values into the cursor's edit buffer; the caller writes the record. In a
// real consumer's dialog "Элеватор" and "Трубчатый" open the consumer's
// elevator or tube exchanger in a second dialog on a child cursor, which
// writes (OK) or deletes ("Удалить") that row in one transaction.

#include <functional>
#include <string>
#include <vector>

#include "results/records/recordgriddialog.h"

namespace pelta::dbaccess {
class CDbFile;
}

namespace pelta::results {

class CConsumerSchemeDlg : public RecordGridDialog {
    Q_OBJECT
public:
    // The end code of "Удалить": the caller deletes the record.
    static constexpr int kDeleteResult = 12878;

    // `cursor` is on the record, in Edit or AddNew; `lastFieldBefore` is the
    // number of the last field before the shown ones. Captions and help come
    // from "Help_Основная.mdb" of `programFolder`.
    CConsumerSchemeDlg(QWidget* parent, dbaccess::CDbFile& cursor, const std::string& table,
                       int lastFieldBefore, const std::string& programFolder);

    // The field shown in grid row `row`; 0 for the header and past the end.
    int fieldOfRow(int row) const;

    // Opens the consumer's elevator or tube exchanger ("Элеватор",
    // "Теплообменник трубчатый") in a second dialog, run by the runner
    // (exec unless a test gives its own).
    void showConsumerScheme(const std::string& table);
    using DialogRunner = std::function<int(CConsumerSchemeDlg&)>;
    void setDialogRunner(DialogRunner runner) { runDialog_ = std::move(runner); }

    // The fields the last OK stored into the edit buffer.
    int writtenFields() const { return writtenFields_; }

    void showCurrentFieldHelp() override;
    void accept() override;

private:
    void fillGrid(int lastFieldBefore);
    int runChild(CConsumerSchemeDlg& child);

    dbaccess::CDbFile& cursor_;
    std::string table_;
    std::string programFolder_;
    std::vector<int> rowFields_; // grid row -> field number; row 0 the header
    DialogRunner runDialog_;
    int writtenFields_ = 0;
};

} // namespace pelta::results
