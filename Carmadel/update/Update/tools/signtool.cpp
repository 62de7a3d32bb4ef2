// carmadel-sign: signs an install folder for a release.
//
//   carmadel-sign --key PRIVATE_KEY.pem --identifier ID --team TEAM FOLDER
//
// Writes CodeSignature/FileList.json (the SHA-256 and mode of every file, the
// mode of every folder, the identifier and the team) and CodeSignature/FileList.sig (its ECDSA P-256
// signature, base64) into FOLDER. The folder may hold no links, devices,
// pipes or sockets. Exits 1 on any failure, 2 on bad arguments.

#include "installlisting.h"

#include "update/signedfilelist.h"
#include "update/signingkey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << "carmadel-sign: " << message << Qt::endl;
    return 1;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("PEM private key (P-256)"),
                                       QStringLiteral("file"));
    const QCommandLineOption identifierOption(QStringLiteral("identifier"), QStringLiteral("Application identifier"),
                                              QStringLiteral("id"));
    const QCommandLineOption teamOption(QStringLiteral("team"), QStringLiteral("Signing team identifier"),
                                        QStringLiteral("team"));
    parser.addOptions({keyOption, identifierOption, teamOption});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Install folder to sign"));
    parser.process(application);
    if (parser.positionalArguments().size() != 1 || !parser.isSet(keyOption) || !parser.isSet(identifierOption)
        || !parser.isSet(teamOption)) {
        QTextStream(stderr) << parser.helpText();
        return 2;
    }
    const QString folder = parser.positionalArguments().constFirst();

    QFile pem(parser.value(keyOption));
    if (!pem.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the key"));
    const std::optional<SigningKey> key = SigningKey::fromPem(pem.readAll());
    if (!key)
        return fail(QStringLiteral("the key is not a P-256 private key"));

    const auto found = InstallListing::read(folder);
    if (const QString *error = std::get_if<QString>(&found))
        return fail(*error);
    SignedFileList list{parser.value(identifierOption), parser.value(teamOption), {}, {}};
    // Not an error, so the entries (std::get would throw out of main).
    const InstallListing::Entries &entries = *std::get_if<InstallListing::Entries>(&found);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it->isFolder) {
            list.folders.insert(it.key(), it->mode);
            continue;
        }
        const std::optional<QString> digest = InstallListing::digestOf(folder, it.key());
        if (!digest)
            return fail(QStringLiteral("cannot read ") + it.key());
        list.files.insert(it.key(), {*digest, it->mode});
    }
    const QByteArray json = list.toJson();
    if (!QDir(folder).mkpath(SignedFileList::folder) || !write(folder + u'/' + SignedFileList::listPath, json)
        || !write(folder + u'/' + SignedFileList::signaturePath, key->sign(json).toBase64() + '\n'))
        return fail(QStringLiteral("cannot write the signature"));
    return 0;
}
