#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// What every fuzz target shares. A target defines LLVMFuzzerTestOneInput and
// checks, beyond "no crash", the invariants of its reader with FUZZ_CHECK: a
// broken one aborts, so libFuzzer keeps the input as a finding and the
// replay driver fails.
namespace Fuzz {

// The input as bytes (not copied: valid for the call only).
QByteArray bytes(const std::uint8_t *data, std::size_t size);

// A JSON object from the input's text; nothing when the text is not one.
std::optional<QJsonObject> object(const QByteArray &bytes);

// The input cut into `count` parts at lines holding only "----", for the
// targets that read several files at once: missing parts are empty, the last
// part keeps any further separators.
QList<QByteArray> parts(const QByteArray &bytes, qsizetype count);

// The public half (P-256, DER SubjectPublicKeyInfo, base64) of a key that
// signed the seeds of the update targets; its private half was not kept.
inline constexpr QLatin1StringView makerKey{"MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEkCx4eop3Bu5YTPYwE+41WdZ03nYQp/"
                                            "fNWvyM21qWYulbhZGp0QmcxvAIjXpOBXJsZhp/XwXN3PqbjiBLLN+Org=="};

// Writes a whole file, replacing what was there.
void writeFile(const QString &path, const QByteArray &contents);

// The Qt application and diagnostic log of the targets that need an event
// loop, files or the interface texts, made once per process. Test mode keeps
// the standard folders away from the user's own; Qt's messages are dropped.
void initApplication();

[[noreturn]] void fail(const char *condition, const char *file, int line);

} // namespace Fuzz

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            Fuzz::fail(#condition, __FILE__, __LINE__);                                                                \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
