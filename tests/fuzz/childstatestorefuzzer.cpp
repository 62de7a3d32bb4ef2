// The child-state file as the agent's store reads it at start-up.
#include "fuzzsupport.h"

#include "Child/childstatestore.h"

#include "Platform/fake/fakepaths.h"
#include "Platform/fake/fakesettings.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    static Platform::FakePaths paths;
    Platform::FakeSettings settings;
    const ChildStateStore store(settings, paths);
    const QString path = store.url();
    const QString kept = path + QStringLiteral(".corrupt");
    QFile::remove(kept);

    const QByteArray input = Fuzz::bytes(data, size);
    Fuzz::writeFile(path, input);
    const auto stored = Fuzz::object(input);
    const auto expected = stored ? ChildState::fromStored(*stored) : std::nullopt;

    const ChildState loaded = store.load();
    if (expected) {
        // A readable file gives its state and stays where it is.
        FUZZ_CHECK(loaded == *expected);
        FUZZ_CHECK(contents(path) == input);
    } else {
        // Anything else gives the defaults and is kept aside whole.
        FUZZ_CHECK(loaded == ChildState());
        FUZZ_CHECK(!QFile::exists(path));
        FUZZ_CHECK(contents(kept) == input);
    }

    // What was loaded is saved and loads back unchanged.
    store.save(loaded);
    FUZZ_CHECK(store.load() == loaded);
    store.reset();
    return 0;
}
