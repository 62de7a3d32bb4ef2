/*
 * Builds both folder paths below the temporary root as text, without creating the folders.
 */
#include "fakepaths.h"

namespace Platform {

FakePaths::FakePaths() = default;

QString FakePaths::appDataDir() const
{
    return m_root.path() + QStringLiteral("/data/Carmadel");
}

QString FakePaths::logsDir() const
{
    return m_root.path() + QStringLiteral("/state/Carmadel/Logs");
}

} // namespace Platform
