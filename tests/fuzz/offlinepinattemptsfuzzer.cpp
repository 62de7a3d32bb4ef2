// The count of wrong offline PINs and its lock, read from an edited settings
// file: whatever the file says, a lock lasts at most five minutes from now.
#include "fuzzsupport.h"
#include "settingsfile.h"

#include "Child/offlinepinattempts.h"

#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"
#include "base/settingskeys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The value as the file holds it; the agent's own writes go to memory:
    // the file is read once.
    Fuzz::SettingsFile file(Fuzz::bytes(data, size));
    Platform::FakeSettings memory;
    if (const auto stored = file.settings().value(SettingsKeys::offlinePinAttempts))
        memory.setValue(SettingsKeys::offlinePinAttempts, *stored);
    Platform::VirtualTime time;
    OfflinePinAttempts attempts(memory, time);

    attempts.isLocked();
    time.setWallClock(time.now() + OfflinePinAttempts::lockSeconds);
    FUZZ_CHECK(!attempts.isLocked());

    // However many wrong PINs the file counts, five more close the check.
    int failures = 0;
    while (!attempts.isLocked()) {
        FUZZ_CHECK(failures < OfflinePinAttempts::limit);
        attempts.recordFailure();
        ++failures;
    }
    // The count and the lock survive a restart.
    OfflinePinAttempts restarted(memory, time);
    FUZZ_CHECK(restarted.isLocked());
    restarted.reset();
    FUZZ_CHECK(!restarted.isLocked());
    return 0;
}
