// The queue of local command reports, read from an edited settings file.
#include "fuzzsupport.h"
#include "settingsfile.h"

#include "Child/localreportqueue.h"

#include "Platform/fake/fakesettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::SettingsFile file(Fuzz::bytes(data, size));
    const QList<QJsonObject> reports = LocalReportQueue(file.settings()).reports();

    // What was read is kept (the newest ones up to the capacity) and reads
    // back unchanged. The agent's own writes go to memory: the file is read
    // once.
    Platform::FakeSettings memory;
    LocalReportQueue queue(memory);
    queue.store(reports);
    const QList<QJsonObject> kept = reports.mid(std::max<qsizetype>(0, reports.size() - LocalReportQueue::capacity));
    FUZZ_CHECK(queue.reports() == kept);

    // Handling every report leaves nothing queued.
    queue.remove(kept);
    FUZZ_CHECK(queue.reports().isEmpty());
    return 0;
}
