// Logs many lines and exits at once: every line must still reach the file.
#include "base/diag.h"

#include <QString>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    Diag::setLogFile(QString::fromLocal8Bit(argv[1]));
    for (int i = 0; i < 1000; ++i)
        Diag::log(QStringLiteral("LINE"), QString::number(i));
    Diag::log(QStringLiteral("APP_EXIT"), QStringLiteral("last"));
    return 0;
}
