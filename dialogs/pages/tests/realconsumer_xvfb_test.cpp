// The real consumer's main page and its building page, in the consumer's
// window, on real pixels: each grabbed to a picture.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "dialogs/controls/coolcontrols.h"
#include "dialogs/framework/windowclasses.h"
#include "dialogs/pages/buildingpages.h"
#include "dialogs/pages/consumerpages.h"
#include "dialogs/pages/realconsumerstandin.h"
#include "dialogs/pages/tests/pagesfixture.h"

namespace pelta::dialogs::testing {
namespace {

using RealConsumerPicture = PagesTest;

void settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

TEST_F(RealConsumerPicture, MainAndBuildingPages) {
    execute(
        {"INSERT INTO [Потребитель реальный] (nomer, kod, uzel, pr, cxema, sost, name_building, h, k_akkuml, "
         "geodz, kodur, a24, a25, Tr_tv_co, pr_avar_TP, gszpr, uf) VALUES (1, '1', 'П1', ' ', '1', ' ', "
         "'Школа № 5', 12.5, 30, 140, '1', 19.5, 7, 18, 'Ш', 'С', 2.2)"});
    WindowRequest request{CRealConsumerStandIn::kWindowClass, "Потребитель реальный", &set(), 1, nullptr};
    CRealConsumerStandIn window(request);
    window.resize(760, 560);
    window.show();
    settle();
    QDir().mkpath(QStringLiteral(PICTURE_DIR));
    const std::pair<QWidget*, const char*> pages[] = {{window.consumerMainPage(), "real-consumer-main.png"},
                                                      {window.buildingPage(), "real-consumer-building.png"},
                                                      {window.orificePage(), "real-consumer-orifices.png"}};
    for (const auto& [page, file] : pages) {
        window.tabs()->setCurrentWidget(page);
        settle();
        const QImage picture = window.grab().toImage();
        EXPECT_TRUE(picture.save(QStringLiteral(PICTURE_DIR "/") + QString::fromUtf8(file)));
        EXPECT_GT(distinctColours(picture), 20) << file;
    }
    EXPECT_EQ(window.buildingPage()->grid()->GetTextByName("name_building", 2), "Школа № 5");
    EXPECT_EQ(window.consumerMainPage()->grid()->GetTextByName("sost", 2), "Открыто");
    window.reject();
}

} // namespace
} // namespace pelta::dialogs::testing
