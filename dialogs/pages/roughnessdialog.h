#pragma once
// CSherDial: the equivalent roughness of a pipe section from a hydraulic
// test. The user types the head loss H and the flow G measured over the
// section; the dialog shows the roughness at which the section's resistance
// equals H/G² and that resistance in percent of the one at the normative
// roughness. The section's length, inner diameter and local resistances come
// with the picker's request and are shown read-only.
//
// A text of H or G that does not read as a number leaves the value the
// dialog held before it; the results follow the last good values.

#include <QDialog>

#include "dialogs/framework/sectionvalues.h"

class QLineEdit;

namespace pelta::dialogs {

class CSherDial : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 169;
    // Controls by id.
    static constexpr int kHead = 199;
    static constexpr int kFlow = 197;
    static constexpr int kLength = 200;
    static constexpr int kDiameter = 201;
    static constexpr int kLocalSum = 202;
    static constexpr int kLocalShare = 208;
    static constexpr int kRoughness = 204;
    static constexpr int kRatio = 206;

    CSherDial(const SectionValues& section, QWidget* parent = nullptr);

    QLineEdit* edit(int id) const;
    // The roughness as shown (what OK hands the picker).
    double roughness() const;
    // Reads H and G and shows the roughness and the ratio.
    void recompute();

private:
    SectionValues section_;
    double head_ = 0;
    double flow_ = 0;
};

// The roughness calculator of the roughness picker: CSherDial run modally
// over the request's section; its roughness after OK.
std::optional<double> runRoughnessDialog(QWidget* parent, const SectionValues& section);

} // namespace pelta::dialogs
