#pragma once
// The root of the library's dialogs: a dialog that keeps the id of its
// template, so that a holder (the element window) can create it as a child
// page. pelta's scheme page is one too.

#include <QDialog>

namespace pelta::dialogs {

class CAutoCreateDialog : public QDialog {
    Q_OBJECT
public:
    CAutoCreateDialog(int templateId, QWidget* parent);
    // The template id; only its low 16 bits name the template.
    int templateId() const { return templateId_; }

private:
    int templateId_;
};

} // namespace pelta::dialogs
