#include "app/gui/schemeview/schemedocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include "app/gui/schemeview/schemerenderer.h"
#include "dbaccess/dbfile.h"
#include "model/resultreadsahead.h"
#include "platform/dao/database.h"
#include "model/schememodel.h"

#include <future>
#include <malloc.h>
#include <optional>
#include <system_error>

namespace pelta::app {

namespace {
const QString kSchemeFilter = QStringLiteral("Исходные файлы (*.mdb)");

// The threads of a read free their buffers and connections in heaps the main
// thread does not draw from: the room goes back to the system.
void returnFreedRoom() {
    malloc_trim(0);
}
} // namespace

SchemeDocument::SchemeDocument(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    model::CPeltaDoc::Host host;
    host.prompter = setup_.prompter;
    host.views = this;
    host.profile = setup_.profile;
    host.user = setup_.user;
    host.templatePath = setup_.templatePath;
    host.writeLockOptions = setup_.writeLockOptions;
    document_ = std::make_unique<model::CPeltaDoc>(std::move(host));
}

SchemeDocument::~SchemeDocument() {
    close();
}

bool SchemeDocument::loadNetwork() {
    model_.reset();
    if (!document_->cursor())
        return false;
    auto network = std::make_unique<model::CSchemeModel>();
    network->schemeDb = document_->cursor();
    network->prompter = setup_.prompter;
    network->writeLockOptions = setup_.writeLockOptions;
    network->conversionProgress = [this](int percent) { emit progress(percent); };
    // The draw index needs only the places and links: it is built while the results are read.
    drawIndex_.reset();
    network->networkRead = [this](const model::CNetworkGraph& graph) -> std::function<void()> {
        std::shared_ptr<std::future<std::unique_ptr<SchemeDrawIndex>>> building;
        try {
            building = std::make_shared<std::future<std::unique_ptr<SchemeDrawIndex>>>(
                std::async(std::launch::async, [&graph] { return std::make_unique<SchemeDrawIndex>(graph); }));
        } catch (const std::system_error&) {
            return nullptr; // no thread: the first frame builds it
        }
        return [this, building] {
            try {
                drawIndex_ = building->get();
            } catch (...) {
                drawIndex_.reset(); // the first frame builds it
            }
        };
    };
    network->LoadNetwork(nullptr);
    network->networkRead = nullptr;
    returnFreedRoom();
    model_ = std::move(network);
    emit networkLoaded();
    emit captionChanged(caption());
    return true;
}

std::unique_ptr<SchemeDrawIndex> SchemeDocument::takeDrawIndex(const model::CNetworkGraph* graph) {
    std::unique_ptr<SchemeDrawIndex> index = std::move(drawIndex_);
    if (!index || index->stale() || !graph || index->graph() != graph)
        return nullptr;
    return index;
}

bool SchemeDocument::open(const std::string& path) {
    model_.reset();
    return document_->OnOpenDocument(path) && loadNetwork();
}

bool SchemeDocument::create() {
    model_.reset();
    return document_->OnNewDocument() && loadNetwork();
}

bool SchemeDocument::save() {
    document_->OnSaveDocument(document_->workingPath());
    emit captionChanged(caption());
    return true;
}

bool SchemeDocument::saveAs() {
    const std::optional<std::string> target = askSchemeFileName(document_->workingPath());
    if (!target)
        return false;
    const std::string before = document_->workingPath();
    model_.reset(); // the model reads the document's cursor, which Save As reopens
    document_->OnSaveDocument(*target);
    const bool moved = document_->cursor() && document_->workingPath() == *target;
    if (!document_->cursor() && !before.empty())
        document_->OnOpenDocument(before);
    loadNetwork();
    return moved;
}

bool SchemeDocument::reload() {
    model_.reset();
    if (!document_->ReopenDatabase()) {
        emit networkLoaded();
        emit captionChanged(caption());
        return false;
    }
    return loadNetwork();
}

bool SchemeDocument::reloadResults() {
    if (!model_)
        return reload();
    // The connections the results are read on open, and the records' results are
    // cleared, while the document reopens its own; nothing touches the model meanwhile.
    std::optional<model::ResultReadsAhead> readsAhead;
    if (model_->schemeDb && model_->schemeDb->GetDatabase())
        readsAhead.emplace(model_->schemeDb->GetDatabase()->path(), model_->schemeDb->Policy(),
                           model_->graph);
    // The model reads through the cursor the reopen replaces.
    model_->schemeDb = nullptr;
    // A message of the reopen may repaint the scheme: the clearing ends first.
    // The hook goes with this scope; a message after the handle has gone waits for nothing.
    struct PromptWait {
        model::CPeltaDoc& document;
        ~PromptWait() { document.beforePrompt = nullptr; }
    } promptWait{*document_};
    document_->beforePrompt = [&readsAhead] {
        if (readsAhead)
            readsAhead->awaitClearing();
    };
    const bool reopened = document_->ReopenDatabase();
    if (!reopened) {
        readsAhead.reset(); // its clearing ends before the model goes
        model_.reset();
        emit networkLoaded();
        emit captionChanged(caption());
        return false;
    }
    model_->schemeDb = document_->cursor();
    model_->ReloadResults();
    returnFreedRoom();
    emit resultsLoaded();
    return true;
}

bool SchemeDocument::moveToCopy() {
    model_.reset(); // the model reads the document's cursor, which the copy replaces
    const bool moved = document_->MoveToCopy();
    if (!document_->cursor()) {
        emit networkLoaded();
        emit captionChanged(caption());
        return false;
    }
    loadNetwork();
    return moved;
}

bool SchemeDocument::mayClose() {
    return document_->SaveModified();
}

void SchemeDocument::close() {
    model_.reset();
    if (document_)
        document_->OnCloseDocument();
}

QString SchemeDocument::caption() const {
    QString text = QFileInfo(path()).fileName() + QLatin1Char(' ') +
                   QString::fromStdString(model::fileKindTitle(document_->fileRight()));
    if (document_->isReadOnly())
        text += QStringLiteral(" (только чтение)");
    if (document_->isModified())
        text += QStringLiteral(" *");
    return text;
}

void SchemeDocument::markModified() {
    document_->setModified(true);
    emit captionChanged(caption());
}

std::optional<std::string> SchemeDocument::askSchemeFileName(const std::string& initialPath) {
    if (setup_.choosers.schemeFileName)
        return setup_.choosers.schemeFileName(initialPath);
    QString chosen = QFileDialog::getSaveFileName(setup_.dialogParent, QStringLiteral("Сохранить как"),
                                                  QString::fromStdString(initialPath), kSchemeFilter);
    if (chosen.isEmpty())
        return std::nullopt;
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".mdb");
    return chosen.toStdString();
}

std::optional<std::vector<std::string>> SchemeDocument::chooseGeobaseFiles() {
    if (setup_.choosers.geobaseFiles)
        return setup_.choosers.geobaseFiles();
    const QStringList files =
        QFileDialog::getOpenFileNames(setup_.dialogParent, QStringLiteral("Выберите файл"), QString(),
                                      QStringLiteral("Таблицы геобазы (*.mdb)"));
    if (files.isEmpty())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    return paths;
}

void SchemeDocument::setGeobaseUse(bool on) {
    emit geobaseUseChanged(on);
}

void SchemeDocument::setTitle(const std::string&) {
    emit captionChanged(caption());
}

bool SchemeDocument::activateViewFor(const model::NodeKey&) {
    // The view is made once the network is read: the caption follows then.
    return false;
}

void SchemeDocument::setViewFrameTitle(const std::string&, bool) {
    emit captionChanged(caption());
}

} // namespace pelta::app
