/*
 * Builds the whole window in its constructor: it makes the widgets, reads the two system figures
 * and places everything in one grid. The figures are read once while building, so a dialog that
 * stays open or is shown again keeps the old numbers. The dialog owns the widgets as their parent
 * and deletes them with itself.
 */
#include "app/gui/dialogs/aboutdialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "app/gui/dialogs/icons.h"
#include "app/shell/aboutfigures.h"

namespace pelta::app {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle(QStringLiteral("О программе"));

    auto* picture = new QLabel(this);
    picture->setPixmap(programIcon().pixmap(96, 96));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* name = new QLabel(QStringLiteral("ОРТАН-07"), this);
    // font() gives a copy, so the larger bold font takes effect only through setFont().
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSize(nameFont.pointSize() + 4);
    name->setFont(nameFont);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);

    // A memory size that can't be read is passed on as 0, so the row is still shown.
    auto* memory = new QLabel(QString::fromStdString(memoryText(installedMemoryBytes().value_or(0))), this);
    memory->setObjectName("MemoryFigure");
    auto* disk = new QLabel(QString::fromStdString(diskText(freeBytesOfCurrentDrive())), this);
    disk->setObjectName("DiskFigure");

    auto* notice = new QPlainTextEdit(this);
    notice->setReadOnly(true);
    notice->setPlainText(
        QStringLiteral("Расчет и проектирование водяных тепловых сетей: гидравлические и тепловые режимы, "
                       "наладка, паспортизация и эксплуатация.\nСборка для Linux (Qt 6, SQLite)."));
    notice->setMaximumHeight(80);

    auto* contacts = new QLabel(QStringLiteral("ООО «Орвест»\nТелефон и факс: см. сайт разработчика\n"
                                               "Электронная почта: support@orvest.example"),
                                this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The picture covers rows 0 to 5 of column 0, beside the name, line, figures, notice and
    // contacts; the buttons take row 6 across all three columns.
    layout->addWidget(picture, 0, 0, 6, 1);
    layout->addWidget(name, 0, 1, 1, 2);
    layout->addWidget(line, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("ОЗУ:"), this), 2, 1);
    layout->addWidget(memory, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Диск:"), this), 3, 1);
    layout->addWidget(disk, 3, 2);
    layout->addWidget(notice, 4, 1, 1, 2);
    layout->addWidget(contacts, 5, 1, 1, 2);
    layout->addWidget(buttons, 6, 0, 1, 3);
}

} // namespace pelta::app
