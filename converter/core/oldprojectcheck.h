#pragma once
// The values an old project file constrains, checked before anything of it
// is converted: the older product's editor kept node codes and names to its
// own alphabet, one-character fields to their sets, and let a direction name
// only nodes the project has. A file that breaks one of them is damaged (a
// changed byte would otherwise pass as other data without a word).

namespace pelta::converter {

class COldProject;

// Walks every row of the open project; raises ConvertError naming the first
// row that fails ("строка N (КОД): ...") and why. Rows whose slot repeats an
// earlier row are left to the writers, which refuse them on their own.
void checkOldProjectValues(COldProject& project);

} // namespace pelta::converter
