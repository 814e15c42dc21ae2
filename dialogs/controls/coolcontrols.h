#pragma once
// The library's own controls: a push button with a tan face that lightens
// under the mouse, edits and combo boxes painted the same way, a list on a
// pattern, and a tab strip that keeps its captions. CoolStyle (coolstyle.h)
// draws them; these classes keep the state the look depends on.

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>

#include "dialogs/controls/maskedit.h"

namespace pelta::dialogs {

class CCoolButton : public QPushButton {
    Q_OBJECT
public:
    explicit CCoolButton(const QString& caption, QWidget* parent = nullptr);

    // Off: drawn with a black frame and the caption's shadow below it, as a
    // button that does not take commands looks. Also follows enabling.
    void SetEnabledLook(bool on);
    bool enabledLook() const { return enabledLook_; }
    // Drawn with a black frame until the button loses the focus.
    void SetMarked();
    bool marked() const { return marked_; }

protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool enabledLook_ = true;
    bool marked_ = false;
};

// A numeric edit of the library's look: the selection collapses to the start
// when the edit has no focus.
class CCoolEdit : public CMaskEdit {
    Q_OBJECT
public:
    explicit CCoolEdit(QWidget* parent = nullptr);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class CCoolComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CCoolComboBox(QWidget* parent = nullptr);
    // The text of an editable combo cannot be typed over; the list still opens.
    void SetReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }

private:
    bool readOnly_ = false;
};

// A list drawn over a pattern brush.
class CCoolListCtrl : public QListWidget {
    Q_OBJECT
public:
    explicit CCoolListCtrl(QWidget* parent = nullptr);
    void SetBackgroundBitmap(const QImage& pattern);
};

// The element window's tab strip. It keeps at most 100 tabs' captions of at
// most 99 characters each and refuses a tab outside those limits.
class CCoolTabCtrl : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTabs = 100;
    static constexpr int kMaxCaption = 99;

    explicit CCoolTabCtrl(QWidget* parent = nullptr);
    // Inserts `page` at `index` (0 to 99) under `caption` (at most 99
    // characters); false, with nothing inserted, otherwise.
    bool InsertItem(int index, const QString& caption, QWidget* page);
    // The caption kept for a tab position, empty when none.
    QString caption(int index) const;
    // The strip and the tabs are filled with a pattern made from `pattern`.
    void SetBackgroundBitmap(const QImage& pattern);

private:
    std::array<QString, kMaxTabs> captions_;
};

} // namespace pelta::dialogs
