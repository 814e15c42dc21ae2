#pragma once
// "Протокол конвертации": runs pelta3cnv, shows its lines as they arrive and
// ends with a message for its exit code. The dialog stays open until the
// user closes it; the caller then opens the converted database. Closing it
// before the converter has ended stops the converter (it writes its database
// under the final name only when the whole conversion succeeded).

#include "app/runs/childrun.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPlainTextEdit;

namespace pelta::app {

class ConversionOutputDialog : public QDialog {
    Q_OBJECT
public:
    // Starts the run at once; `request.protocolPath` is the log file, if any.
    ConversionOutputDialog(RunRequest request, QWidget* parent = nullptr);
    ~ConversionOutputDialog() override;

    // False when the converter could not be started (the edit says why).
    bool started() const { return started_; }
    QString text() const;
    ChildRun& run() { return *run_; }

    // How the closing message is shown (a message box unless replaced).
    void setMessagePresenter(std::function<void(const QString&)> presenter) {
        presenter_ = std::move(presenter);
    }

signals:
    void conversionFinished(int exitCode);

private:
    void showLine(const QString& line);
    void runEnded(int exitCode);

    QPlainTextEdit* edit_;
    std::unique_ptr<ChildRun> run_;
    bool started_ = false;
    std::function<void(const QString&)> presenter_;
};

} // namespace pelta::app
