#pragma once
// The dialogs behind the action rows of generic pages: field dialogs chosen
// by the field's name (range pickers of the reference tables and the pipe
// calculators) and function dialogs chosen by a function name ("diam", the
// standard pipe catalogue). The pipe calculators come with the pipe pages;
// until they are installed their stand-ins say that the function is not
// available and change nothing.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelta::dialogs {
class CDaoWork;
class CDatabaseSet;
} // namespace pelta::dialogs

namespace pelta::dialogs::generic {

// The message of a field or function dialog that is not available.
inline constexpr const char* kNotImplemented = "Функция пока не реализована";

// A pipe chosen from the standard catalogue: the catalogue's result value
// (above 0 when a pipe was chosen) and the pipe's three values.
struct StandardPipe {
    double result = 0;
    std::array<double, 3> values{};
};

// The pipe chosen in the standard-pipe dialog of a pipe page: its code and
// its nominal, outer and inner diameters and wall thickness; an inner
// diameter of -1 when no row was chosen.
struct TubeChoice {
    int code = 0;
    double nominal = 0;
    double outer = 0;
    double inner = -1;
    double wall = 0;
};

// The calculators of pipe sections and bypasses that field and function
// dialogs open. Each answers nothing when the user cancels; the stand-in
// answers nothing after saying that the function is not available.
class SectionCalculators {
public:
    virtual ~SectionCalculators() = default;
    // Local resistances of a pipe section, opened for the page: the result text.
    virtual std::optional<std::string> localResistances(CDaoWork& work, QWidget* page);
    // The hydraulic resistance table with the current value: the text of its result.
    virtual std::optional<std::string> hydraulicResistance(const std::string& value, QWidget* parent);
    // The mixing-ratio calculator: its result.
    virtual std::optional<double> mixingRatio(QWidget* parent);
    // The standard pipe catalogue with the pipe standard and the second value.
    virtual std::optional<StandardPipe> standardPipe(CDaoWork& work, const std::string& standard,
                                                     const std::string& second, QWidget* parent);
    // The standard-pipe dialog of a pipe page with the standard and the inner diameter shown.
    virtual std::optional<TubeChoice> standardTube(CDatabaseSet* databases, const std::string& standard,
                                                   const std::string& inner, QWidget* parent);
};

// The mixing-ratio dialog behind the stand-in's mixingRatio: the ratio, or
// -1 when the user cancelled. None: the stand-in says it is not available.
void setMixingRatioDialog(std::function<double(QWidget* parent)> run);

// Replaces the calculators (null: the stand-ins).
void setSectionCalculators(std::unique_ptr<SectionCalculators> calculators);
SectionCalculators& sectionCalculators();

// Runs the modal dialogs of generic pages (pickers and range pickers); by
// default exec(). Tests answer the dialogs through it.
using ModalRunner = std::function<int(QDialog& dialog)>;
void setModalRunner(ModalRunner runner);
int runModal(QDialog& dialog);

// The field dialog of `field` with the current `value`: true, with the value
// replaced, when the user confirmed. A name with no dialog shows
// "Функция пока не реализована" and gives false.
bool runFieldDialog(const std::string& field, CDaoWork& work, CDatabaseSet* databases, QWidget* page,
                    std::string& value);

// The function dialog `function` with its argument values: true, with the
// values replaced, when the user confirmed. "diam": the pipe standard
// ("NULL" is "Россия") and three pipe values, which receive the chosen
// pipe's values written with "%.15g". Any other name shows "Функция %s пока
// не реализована" and gives false.
bool runFunctionDialog(const std::string& function, CDaoWork& work, QWidget* page,
                       std::vector<std::string>& values);

} // namespace pelta::dialogs::generic
