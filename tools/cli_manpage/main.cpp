// paramora-cli-manpage: writes the manual page of paramora-cli, made from
// its command table, to the file given. Run at build time; not shipped.
//
//   paramora-cli-manpage OUT.1

#include "app/cli/cli_front.h"

#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paramora-cli-manpage OUT.1\n");
        return 64;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "paramora-cli-manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    QTextStream out(&file);
    WriteManPage(out);
    out.flush();
    if (!file.commit()) {
        std::fprintf(stderr, "paramora-cli-manpage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
