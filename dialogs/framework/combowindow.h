#pragma once
// CComboWindow: the drop-down a parameter grid shows over a cell of kind 6.
// It keeps a table of numbered string lists; a drop-down cell names a codes
// list (what is stored) and a texts list (what is shown at the same
// positions). Enter or Esc close it; the choice is committed to the grid as
// it loses the focus, the chosen item's code, or an empty value after Delete.

#include <QComboBox>
#include <string>
#include <vector>

namespace pelta::dialogs {

class EditorGrid;

class CComboWindow : public QComboBox {
    Q_OBJECT
public:
    // Lists below this number are the page's own; lookup-list fields of the
    // grid take theirs in pairs from kLookupListBase.
    static constexpr int kReservedLists = 400;
    static constexpr int kLookupListBase = 200;

    explicit CComboWindow(QWidget* parent = nullptr);

    // The grid the choice is committed to; the grid calls it when it attaches the drop-down.
    void setGrid(EditorGrid* grid) { grid_ = grid; }

    // n + 400 empty lists in place of all lists; nothing for n below 1.
    void InitLists(int n);
    // The list becomes `count` copies of `text`; nothing outside the table or for a count below 1.
    void SetListSize(int list, int count, const std::string& text);
    // Replaces one item; false, with nothing changed, outside the table.
    bool SetListItem(int list, int position, const std::string& text);
    // The list becomes `items`; nothing outside the table or for no items.
    void SetList(int list, const std::vector<std::string>& items);
    bool GetListItem(int list, int position, std::string& text) const;
    int listCount() const { return static_cast<int>(lists_.size()); }
    // The items of a list; 0 outside the table.
    int listSize(int list) const;
    // Replaces `text` by the item of `target` at the position of the first
    // item of `source` equal to it; unchanged when there is none.
    void MapListValue(int target, int source, std::string& text) const;
    void MapListValueAt(int source, int target, std::string& text) const {
        MapListValue(target, source, text);
    }
    // Shows the texts list and keeps the codes list for the commit; false,
    // with the items shown before kept, when either list is outside the
    // table or the two differ in length.
    bool FillForCell(int textsList, int codesList);
    // A copy of the other drop-down's lists (nothing when it has none).
    void CopyLists(const CComboWindow& other);

    int currentCodesList() const { return currentCodes_; }
    bool commitFlag() const { return commit_; }
    // Out of sight at zero size behind its siblings.
    void stowAway();
    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Commits the choice once when the commit flag is set.
    void finish();
    bool inTable(int list) const { return list >= 0 && list < listCount(); }

    std::vector<std::vector<std::string>> lists_;
    EditorGrid* grid_ = nullptr;
    int currentCodes_ = 0;
    bool commit_ = true;
    // The font changed before the list window was made.
    bool listFontPending_ = false;
};

} // namespace pelta::dialogs
