// The signed file list of an install folder (CodeSignature/FileList.json and
// FileList.sig), which comes with every downloaded release. The input is the
// list as it reads once its signature was checked: a list that reads holds
// only paths inside the folder and modes without write bits, and is written
// back to the same list. Its first line, taken as the signature of the rest,
// never verifies.
#include "fuzzsupport.h"

#include "update/signedfilelist.h"

#include <algorithm>
#include <variant>

namespace {

// A path that names something inside the install folder, outside its
// signature: relative, without empty, "." or ".." segments.
bool isInside(const QString &path)
{
    const QStringList segments = path.split(u'/');
    return segments.constFirst() != SignedFileList::folder
        && std::none_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
               return segment.isEmpty() || segment == u"." || segment == u"..";
           });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray list = Fuzz::bytes(data, size);

    const qsizetype lineEnd = list.indexOf('\n');
    if (lineEnd >= 0)
        FUZZ_CHECK(std::holds_alternative<QString>(
            SignedFileList::read(list.mid(lineEnd + 1), list.left(lineEnd), QString(Fuzz::makerKey))));

    const auto result = SignedFileList::parse(list);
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
    const auto again = SignedFileList::parse(accepted->toJson());
    FUZZ_CHECK(std::holds_alternative<SignedFileList>(again) && std::get<SignedFileList>(again) == *accepted);
    return 0;
}
