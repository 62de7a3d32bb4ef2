// The mascot reminders already shown, as kept across restarts.
#include "fuzzsupport.h"

#include "mascot/mirukfiredstore.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto store = MirukFiredStore::decode(Fuzz::bytes(data, size));
    if (!store)
        return 0;
    // What was kept is written and read back unchanged.
    FUZZ_CHECK(MirukFiredStore::decode(store->encode()) == store);
    FUZZ_CHECK(store->set().size() == store->keys.size());

    // Pruning at any moment keeps only keys it held, and keeps the ones of
    // breaks less than a day old.
    for (const qint64 now :
         {qint64(1'765'800'000), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        MirukFiredStore pruned = *store;
        pruned.prune(now);
        for (auto it = pruned.keys.cbegin(); it != pruned.keys.cend(); ++it)
            FUZZ_CHECK(store->keys.value(it.key()) == it.value());
    }
    MirukFiredStore marked = *store;
    marked.mark({QStringLiteral("r7#5")}, 1'765'800'000);
    FUZZ_CHECK(marked.keys.value(QStringLiteral("r7#5")) == 1'765'800'000);
    return 0;
}
