#pragma once
// One scheme open in pelta: the document of its file (rights, editing claim,
// repair and structure check, new and Save As) and the network model read
// from it. It is the document's DocumentViews: its file dialogs are Qt's
// (or the choosers a test installs), its titles and progress go out as signals.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/peltadoc.h"
#include "platform/fs/rangelock.h"

class QWidget;

namespace pelta::model {
class CSchemeModel;
class CNetworkGraph;
}

namespace pelta::app {

class SchemeDrawIndex;

class SchemeDocument : public QObject, public model::DocumentViews {
    Q_OBJECT
public:
    // Stand-ins for the file dialogs; an empty one shows Qt's.
    struct Choosers {
        std::function<std::optional<std::string>(const std::string& initialPath)> schemeFileName;
        std::function<std::optional<std::vector<std::string>>()> geobaseFiles;
    };
    struct Setup {
        prompt::Prompter* prompter = nullptr; // null: the process's prompter
        profile::Profile* profile = nullptr;
        model::DocumentUser user;
        QWidget* dialogParent = nullptr;
        std::string templatePath; // empty: "Основная.mdb" of the program folder
        fs::LockOptions writeLockOptions;
        Choosers choosers;
    };

    explicit SchemeDocument(Setup setup, QObject* parent = nullptr);
    ~SchemeDocument() override;

    // The document's steps, each followed by a fresh load of the network;
    // false (the user told why) when the step fails.
    bool open(const std::string& path);
    bool create();
    // Nothing is copied: the database is always current; the modified mark goes.
    bool save();
    // Asks a file name and copies the scheme there, which becomes the open file.
    bool saveAs();
    // After a run: the database closed and opened again on the working file,
    // and the network read afresh; false (the user told why) when the file
    // does not open: the document then has no model (networkLoaded is still
    // told, so that views drop the old one).
    bool reload();
    // After a run that wrote only result tables: the database opened again and
    // the results read onto the network the model holds (resultsLoaded told);
    // without a model, as reload. False as reload.
    bool reloadResults();
    // "сделать копию": the model goes, the document works on a copy the user
    // names from then on, and the network is read from it; false when
    // cancelled or failed (the network is read again from the old file).
    bool moveToCopy();
    // "Закрыть схему?": true when the user lets it close.
    bool mayClose();
    // Closes the file (the editing claim goes with it).
    void close();

    model::CPeltaDoc& document() { return *document_; }
    model::CSchemeModel* model() const { return model_.get(); }
    QString path() const { return QString::fromStdString(document_->workingPath()); }
    // The file name, its kind ("Рабочий файл" ...), a read-only note and the modified mark.
    QString caption() const;
    bool isReadOnly() const { return document_->isReadOnly(); }
    void markModified();
    // The draw index of the network, built while the results were read;
    // null when none was, or the graph changed in a way it could not follow.
    // Taken once.
    std::unique_ptr<SchemeDrawIndex> takeDrawIndex(const model::CNetworkGraph* graph);

    // DocumentViews
    std::optional<std::string> askSchemeFileName(const std::string& initialPath) override;
    std::optional<std::vector<std::string>> chooseGeobaseFiles() override;
    void setGeobaseUse(bool on) override;
    void setTitle(const std::string& path) override;
    bool activateViewFor(const model::NodeKey& key) override;
    void setViewFrameTitle(const std::string& path, bool administrator) override;

signals:
    // The caption changed (path, rights, modified mark).
    void captionChanged(const QString& caption);
    // The network was read again; pointers into the old model are gone.
    void networkLoaded();
    // The results were read again onto the same network: pointers into it stay.
    void resultsLoaded();
    // Percentage of a conversion of consumers.
    void progress(int percent);
    void geobaseUseChanged(bool on);

private:
    bool loadNetwork();

    Setup setup_;
    std::unique_ptr<model::CPeltaDoc> document_;
    std::unique_ptr<model::CSchemeModel> model_;
    std::unique_ptr<SchemeDrawIndex> drawIndex_;
};

} // namespace pelta::app
