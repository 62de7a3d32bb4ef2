// The signed file list of an install folder (CodeSignature/FileList.json and
// FileList.sig), which comes with every downloaded release. The input is the
// list; signed by a key made for this run, its checks behind the signature
// are reached. A list that reads holds only paths inside the folder and modes
// without write bits, and is written back to the same list; under any other
// key, or with a signature the input brings (its first line), it is refused.
#include "fuzzsupport.h"

#include "update/signedfilelist.h"
#include "update/signingkey.h"

#include <QDir>

#include <variant>

namespace {

struct Keys
{
    SigningKey maker = SigningKey::generate();
    SigningKey other = SigningKey::generate();
};

const Keys &keys()
{
    static const Keys made;
    return made;
}

std::variant<SignedFileList, QString> readList(const QByteArray &list, const QByteArray &signature)
{
    return SignedFileList::read(list, signature, keys().maker.publicKeyBase64());
}

// A path that names something inside the install folder, outside its
// signature.
bool isInside(const QString &path)
{
    return QDir::cleanPath(path) == path && !QDir::isAbsolutePath(path) && path != u"." && path != u".."
        && !path.startsWith(QStringLiteral("../")) && path.section(u'/', 0, 0) != SignedFileList::folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray list = Fuzz::bytes(data, size);

    // A signature the input brings along never verifies.
    const qsizetype lineEnd = list.indexOf('\n');
    if (lineEnd >= 0)
        FUZZ_CHECK(std::holds_alternative<QString>(readList(list.mid(lineEnd + 1), list.left(lineEnd))));
    FUZZ_CHECK(std::holds_alternative<QString>(readList(list, keys().other.sign(list).toBase64())));

    const auto result = readList(list, keys().maker.sign(list).toBase64());
    const auto *accepted = std::get_if<SignedFileList>(&result);
    if (!accepted)
        return 0;
    for (auto file = accepted->files.cbegin(); file != accepted->files.cend(); ++file) {
        FUZZ_CHECK(isInside(file.key()));
        FUZZ_CHECK((file->mode & ~SignedFileList::modeBits) == 0);
        FUZZ_CHECK(!accepted->folders.contains(file.key()));
    }
    for (auto folder = accepted->folders.cbegin(); folder != accepted->folders.cend(); ++folder) {
        FUZZ_CHECK(isInside(folder.key()));
        FUZZ_CHECK((*folder & ~SignedFileList::modeBits) == 0);
    }
    const QByteArray written = accepted->toJson();
    const auto again = readList(written, keys().maker.sign(written).toBase64());
    FUZZ_CHECK(std::holds_alternative<SignedFileList>(again) && std::get<SignedFileList>(again) == *accepted);
    return 0;
}
