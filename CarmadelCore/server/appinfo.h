#pragma once

#include <QString>

// The application's version and build number, as the build declares them.
namespace AppInfo {

// The version, "dev" when the build declares none.
QString version();
// The build number, "0" when the build declares none.
QString build();

} // namespace AppInfo
