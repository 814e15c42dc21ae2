#pragma once
// The About box "О программе": the program's name and notice, the installed
// memory, the free space of the current drive, and the maker's contacts.

#include <QDialog>

namespace pelta::app {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace pelta::app
