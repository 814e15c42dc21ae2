#include "app/gui/frame/explorersheet.h"

#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pelta::app {

ExplorerSheet::ExplorerSheet(ViewServicesSource views, QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)), geobase_(new GeobaseLayersPage(views)),
      scheme_(new SchemeTreePage(views)), address_(new CAddressPage), complex_(new ComplexSearchPage(views)) {
    setObjectName(QStringLiteral("ExplorerSheet"));
    tabs_->setObjectName(QStringLiteral("ExplorerTabs"));
    // A tab strip wider than the bar scrolls, so every shown page stays reachable
    // and the bar keeps the width the user gave it.
    tabs_->setUsesScrollButtons(true);
    tabs_->tabBar()->setExpanding(false);
    pages_ = {geobase_, scheme_, address_, complex_};
    captions_ = {QStringLiteral("Геобаза"), QStringLiteral("Схема"), QStringLiteral("Адрес"),
                 QStringLiteral("Жилые комплексы")};
    for (int index = 0; index < kPageCount; ++index)
        tabs_->addTab(pages_[index], captions_[index]);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

int ExplorerSheet::ShowTab(int index, bool show) {
    if (index < 0 || index >= kPageCount)
        return 0;
    if (shown_[index] == show)
        return show ? 1 : 0;
    shown_[index] = show;
    // All tabs out, then every shown page in page order; the first becomes current.
    while (tabs_->count() > 0)
        tabs_->removeTab(0);
    for (int page = 0; page < kPageCount; ++page) {
        pages_[page]->setVisible(shown_[page]);
        if (shown_[page])
            tabs_->addTab(pages_[page], captions_[page]);
    }
    if (tabs_->count() > 0)
        tabs_->setCurrentIndex(0);
    return 1;
}

} // namespace pelta::app
