/*
 * Sets up a scheme holding one pipe section and one bypass, both numbered 1, next to a writable
 * standard-pipe catalogue, and replaces the pipe dialogs and message boxes with scripted ones.
 * SetUp runs the base set-up first, then fills base_, which catalogue() needs to find its file,
 * and ends with a script that expects no boxes. A test calls expectBoxes() before the action that
 * raises the boxes. TearDown removes the global hooks before the base class tears down the rest.
 */
#include "dialogs/pages/tests/pipepagesfixture.h"

#include <filesystem>

#include "platform/dao/database.h"
#include "testsupport/programfolder.h"

namespace pelta::dialogs::testing {

namespace stdfs = std::filesystem;

void PipePagesTest::SetUp() {
    PagesTest::SetUp();
    // The program folder, but with a catalogue of our own.
    const stdfs::path base =
        pelta::testing::makeProgramFolder(PELTA_PROGRAM_DIR, stdfs::path(folder_) / "base", [](const stdfs::path& p) {
            // The statements below write to this database, so it must be a copy; written through a
            // link, they would change the file the program folder shares with other tests.
            return p.filename() == "СтандОбор.mdb" ? pelta::testing::ProgramEntry::Copy
                                                   : pelta::testing::ProgramEntry::Link;
        });
    base_ = base.string() + "/";
    catalogue({"DELETE FROM [TP_Трубы стандартные]",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (1, 'ГОСТ А', 50, 57, 51, 3)",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (2, 'ГОСТ А', 100, 108, 100, 4)",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (3, 'ГОСТ А', 100, 110, 100, 5)",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (4, 'ГОСТ А', 150, 159, 150, 4.5)",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (5, 'ГОСТ А', 125, 160, 150, 5)",
               "INSERT INTO [TP_Трубы стандартные] (kod_truba, stand, diametr_usl, diamVne, diametr, tol) "
               "VALUES (6, 'ГОСТ \"Б\"', 20, 32, 26, 3)"});
    execute(
        {"INSERT INTO [Участок теплопровода] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, kod_p, uzel_p, "
         "pr_p, standard, kod_truba, diametr, tol, diametr_usl, dlina, scher, mestnoe, dolja, sopr) VALUES "
         "(1, '1', 'a', ' ', '1', 'b', ' ', '1', 'c', ' ', 'Старый', 9, 120.5, 3, 100, 250, 0.5, 2, 0.3, "
         "0.001)",
         "INSERT INTO [Байпас] (nomer, kod1, uzel1, pr1, kod2, uzel2, pr2, sost, uzu_pr, uzu_k, uzu, h, q, "
         "standard, kod_truba, diam, dln, scher, sum_m_s) VALUES (1, '1', 'a', 'П', '1', 'b', 'П', 'У', 0, "
         "'1', 'c', 40, 12, 'Старый', 9, 120, 3, 0.5, 1.5)"});
    auto calculators = std::make_unique<ScriptedCalculators>();
    // The raw pointer has to be taken before the move, because the unique_ptr is empty afterwards.
    // It lets a test set answers and read the recorded calls.
    calculators_ = calculators.get();
    generic::setSectionCalculators(std::move(calculators));
    expectBoxes();
}

prompt::ScriptedPrompter&
PipePagesTest::expectBoxes(const std::vector<std::pair<prompt::Answer, std::string>>& boxes) {
    prompter_.reset(); // a box the last script still expected fails the test here
    auto script = std::make_unique<prompt::ScriptedPrompter>(
        [](const std::string& problem) { ADD_FAILURE() << problem; });
    for (const auto& [answer, text] : boxes)
        script->expectMessageBox(answer, text);
    script_ = script.get();
    // The script is moved into the scoped prompter, so script_ is valid only until the next
    // expectBoxes() or TearDown.
    prompter_ = std::make_unique<prompt::ScopedPrompter>(std::move(script));
    return *script_;
}

void PipePagesTest::TearDown() {
    // Reset first, so that a box still expected is reported while the test can fail.
    prompter_.reset();
    generic::setSectionCalculators(nullptr);
    generic::setModalRunner({});
    PagesTest::TearDown();
}

void PipePagesTest::catalogue(const std::vector<std::string>& statements) {
    dao::Database db;
    db.open(base_ + "СтандОбор.mdb");
    for (const std::string& sql : statements)
        db.execute(sql);
}

} // namespace pelta::dialogs::testing
