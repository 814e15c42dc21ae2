#pragma once
// Record kinds of the older product's project file and the packed layout of
// their fields.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelta::converter {

constexpr int KindCount = 17;

enum OldKind : int {
    KindCalcScheme = 0,     // РС
    KindFixedHead = 1,      // ЗН
    KindUnitFlow = 2,       // УР
    KindVariation = 3,      // КВ
    KindNode = 4,           // УС
    KindConsumer = 5,       // ПТ
    KindSection = 6,        // УТ
    KindPump = 7,           // НС
    KindPressureReg = 8,    // РД
    KindFlowReg = 9,        // РР
    KindFeedNode = 10,      // УП
    KindBypass = 11,        // БП
    KindValve = 12,         // ЗД
    KindDirection = 13,     // Н1
    KindDirectionNext = 14, // Н2
    KindThrottle = 15,      // ДР
    KindComment = 16,       // **
};

enum class FieldType : int { Text = 1, Short = 2, Long = 3, Float = 4, Double = 5 };

struct FieldDescriptor {
    FieldType type;
    int width; // characters of a text; shown digits of a number
    // Limits the editing side checks: integer limits for short and long
    // fields, float limits otherwise.
    bool hasMinimum = false;
    bool hasMaximum = false;
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0; // of a new row
    std::string allowed;     // characters of a one-character field, code page 866; empty: any
};

// Field descriptors of a kind, field 1 first.
const std::vector<FieldDescriptor>& kindFields(int kind);

// The kind's title as the older product listed it (57 characters), UTF-8;
// empty outside 0..16.
std::string_view kindTitle(int kind);

// The kind's code as the first column shows it ("РС", ..., "**"), UTF-8.
std::string_view kindCode(int kind);

// Byte offset of field `field` (1-based) in the packed part of a row: texts
// take their width plus a NUL when wider than 1; numbers start even.
int recordFieldOffset(int kind, int field);

// Bytes of the packed part (all fields).
int packedLength(int kind);

// Length of a row record: kind word plus packed part, rounded up to even.
int rowLength(int kind);

} // namespace pelta::converter
