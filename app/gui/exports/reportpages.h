#pragma once
// Where the scheme view's HTML reports go: each page is written to a new file
// "reports/<title> <date time>.html" in the user's data folder and opened in
// the desktop's browser (only an existing regular file that is not a program).

#include <QString>

#include <functional>
#include <string>

namespace pelta::app {

// Writes `page` under a new name made of `title` and the time; the path, or
// an empty text with `error` set when the file cannot be written.
QString writeReportPage(const std::string& title, const std::string& page, QString& error);

// Opens a written page; false when the file is not a regular file or no
// program shows it.
bool openReportPage(const QString& path);

// What opens the pages instead of the browser (tests record them); empty: the browser.
using ReportPageOpener = std::function<bool(const QString& path)>;
void setReportPageOpener(ReportPageOpener opener);

} // namespace pelta::app
