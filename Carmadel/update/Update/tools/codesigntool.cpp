// carmadel-codesign: checks the signature of an install folder.
//
//   carmadel-codesign --verify --key KEY FOLDER
//       exit 0 when the signed file list verifies with KEY (DER
//       SubjectPublicKeyInfo, base64) and the folder holds exactly the listed
//       files and folders with their modes and digests, and nothing else (no
//       links, no devices, nothing in CodeSignature/ but the signature); any
//       error while reading the folder fails
//   carmadel-codesign --display --key KEY FOLDER
//       checks the list's signature and prints its details:
//           Identifier=<identifier>
//           TeamIdentifier=<team>
//
// Any failure prints one line and exits with status 1; bad arguments exit 2.

#include "installlisting.h"

#include "update/signedfilelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <optional>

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

// Whether the entries found match the list: the same files and folders, each
// with its signed mode. Nothing is hashed before they do.
std::optional<QString> compare(const InstallListing::Entries &found, const SignedFileList &list)
{
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it->isFolder && !list.folders.contains(it.key()))
            return QStringLiteral("folder added: ") + it.key();
        if (!it->isFolder && !list.files.contains(it.key()))
            return QStringLiteral("file added: ") + it.key();
        const uint mode = it->isFolder ? list.folders.value(it.key()) : list.files.value(it.key()).mode;
        if (it->mode != mode)
            return QStringLiteral("mode changed: ") + it.key();
    }
    for (auto it = list.folders.cbegin(); it != list.folders.cend(); ++it) {
        if (!found.contains(it.key()))
            return QStringLiteral("folder missing: ") + it.key();
    }
    for (auto it = list.files.cbegin(); it != list.files.cend(); ++it) {
        if (!found.contains(it.key()))
            return QStringLiteral("file missing: ") + it.key();
    }
    return std::nullopt;
}

int verify(const QString &folder, const SignedFileList &list)
{
    const auto found = InstallListing::read(folder);
    if (const QString *error = std::get_if<QString>(&found))
        return fail(*error);
    if (const std::optional<QString> difference = compare(std::get<InstallListing::Entries>(found), list))
        return fail(*difference);
    for (auto it = list.files.cbegin(); it != list.files.cend(); ++it) {
        const std::optional<QString> digest = InstallListing::digestOf(folder, it.key());
        if (!digest)
            return fail(QStringLiteral("cannot read ") + it.key());
        if (*digest != it->sha256)
            return fail(QStringLiteral("file modified: ") + it.key());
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
    const QString &folder = arguments.at(3);
    const auto list = readList(folder, arguments.at(2));
    if (const QString *error = std::get_if<QString>(&list))
        return fail(*error);
    // Not an error, so the list (std::get would throw out of main).
    const SignedFileList &signedList = *std::get_if<SignedFileList>(&list);
    if (arguments.at(0) == u"--verify")
        return verify(folder, signedList);
    QTextStream(stdout) << "Identifier=" << signedList.identifier << '\n'
                        << "TeamIdentifier=" << signedList.teamIdentifier << Qt::endl;
    return 0;
}
