// dbpassword: sets, changes or removes the password of a database of this
// system. With a password the file is encrypted (its rows do not read
// without it); without one it is a plain SQLite file. The passwords come on
// standard input, never on the command line: the first line is the present
// password (empty when there is none), the second the new one (empty removes
// the password).
//
//   dbpassword <database>
//
// Exit code 0 when the file holds the new password (every row kept), 1 with
// the reason on standard error otherwise (the file is then as it was).

#include "platform/dao/database.h"

#include <iostream>
#include <string>

namespace {

std::string passwordLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: dbpassword <database>   (present and new password on standard input)\n";
        return 2;
    }
    const std::string present = passwordLine();
    const std::string wanted = passwordLine();
    try {
        pelta::dao::Database db;
        db.open(argv[1], pelta::dao::OpenOptions{true, false, present});
        db.newPassword(present, wanted);
        db.close();
    } catch (const pelta::dao::DaoException& e) {
        std::cerr << "dbpassword: " << e.description() << "\n";
        return 1;
    }
    return 0;
}
