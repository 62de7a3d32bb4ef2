// carmadel-codesign: checks the signature of an install folder.
//
//   carmadel-codesign --verify --key KEY FOLDER
//       exit 0 when the signed file list verifies with KEY (DER
//       SubjectPublicKeyInfo, base64) and the folder holds exactly the listed
//       files with their digests, and nothing else (no links, no devices)
//   carmadel-codesign --display --key KEY FOLDER
//       checks the list's signature and prints its details:
//           Identifier=<identifier>
//           TeamIdentifier=<team>
//
// Any failure prints one line and exits with status 1; bad arguments exit 2.

#include "installtree.h"

#include "update/signedfilelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <variant>

namespace {

int fail(const QString &message)
{
    QTextStream(stdout) << "carmadel-codesign: " << message << Qt::endl;
    return 1;
}

std::variant<SignedFileList, QString> readList(const QString &folder, const QString &key)
{
    QFile list(folder + u'/' + SignedFileList::listPath);
    QFile signature(folder + u'/' + SignedFileList::signaturePath);
    if (!list.open(QIODevice::ReadOnly) || !signature.open(QIODevice::ReadOnly))
        return QStringLiteral("code object is not signed at all");
    return SignedFileList::read(list.readAll(), signature.readAll(), key);
}

int verify(const QString &folder, const SignedFileList &list)
{
    const auto found = InstallTree::digests(folder);
    if (const QString *error = std::get_if<QString>(&found))
        return fail(*error);
    const QMap<QString, QString> &files = std::get<QMap<QString, QString>>(found);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const auto listed = list.files.constFind(it.key());
        if (listed == list.files.cend())
            return fail(QStringLiteral("file added: ") + it.key());
        if (*listed != it.value())
            return fail(QStringLiteral("file modified: ") + it.key());
    }
    for (auto it = list.files.cbegin(); it != list.files.cend(); ++it) {
        if (!files.contains(it.key()))
            return fail(QStringLiteral("file missing: ") + it.key());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 4 || arguments.at(1) != u"--key"
        || (arguments.at(0) != u"--verify" && arguments.at(0) != u"--display")) {
        QTextStream(stderr) << "usage: carmadel-codesign --verify|--display --key KEY FOLDER" << Qt::endl;
        return 2;
    }
    const QString folder = arguments.at(3);
    const auto list = readList(folder, arguments.at(2));
    if (const QString *error = std::get_if<QString>(&list))
        return fail(*error);
    const SignedFileList &signedList = std::get<SignedFileList>(list);
    if (arguments.at(0) == u"--verify")
        return verify(folder, signedList);
    QTextStream(stdout) << "Identifier=" << signedList.identifier << '\n'
                        << "TeamIdentifier=" << signedList.teamIdentifier << Qt::endl;
    return 0;
}
