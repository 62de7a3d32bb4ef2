// The mascot reminder settings, from a policy's "reminderSettings" and as
// kept in the settings (JSON text, possibly a bare value).
#include "fuzzsupport.h"

#include "base/json.h"
#include "mascot/mirukremindersettings.h"

namespace {

// Off keeps no milestones; on, they lie in 0…120, each once, largest first.
void checkNormal(const MirukReminderSettings &settings)
{
    const QList<int> &milestones = settings.milestones();
    if (!settings.enabled())
        FUZZ_CHECK(milestones.isEmpty());
    for (qsizetype i = 0; i < milestones.size(); ++i) {
        FUZZ_CHECK(milestones[i] >= 0 && milestones[i] <= MirukReminderSettings::maxMilestone);
        if (i > 0)
            FUZZ_CHECK(milestones[i] < milestones[i - 1]);
    }
    // Normalizing again changes nothing.
    QList<qint64> wide(milestones.cbegin(), milestones.cend());
    FUZZ_CHECK(MirukReminderSettings(settings.enabled(), wide) == settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const MirukReminderSettings stored = MirukReminderSettings::parseStored(input);
    checkNormal(stored);
    const auto value = Json::parseFragment(input);
    FUZZ_CHECK(MirukReminderSettings::parse(value) == stored);
    if (!value)
        FUZZ_CHECK(stored == MirukReminderSettings::standard());
    return 0;
}
